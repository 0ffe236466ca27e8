#!/usr/bin/env python3
"""Drops the local absolute symbols from Mach-O x86-64 object files, in place.

  scripts/lib/drop_absolute_symbols.py OBJECT...

nasm writes every `equ` constant of an assembly source (ISA-L's structure
offsets, its `mac_equ` flag) as a local absolute symbol, and Zig 0.11's
Mach-O linker stops at the first one ("unhandled symbol type: absolute").
The assembler has already put their values into the code, so no relocation
refers to them and the linker has no use for them. This removes them from
the symbol table and renumbers what refers to the symbols after them: the
relocations and the dynamic symbol table's ranges. The code, the data and
every other symbol stay as they were, and every relocation is checked to
name the same symbol as before. A file without such symbols is left
untouched. One that is not a 64-bit Mach-O object, or has a relocation on
such a symbol, or indirect symbols (objects from nasm have none), stops the
script with its name.
"""

import struct
import sys

MH_MAGIC_64 = 0xFEEDFACF
MACH_HEADER_SIZE = 32
LC_SYMTAB, LC_DYSYMTAB, LC_SEGMENT_64 = 0x2, 0xB, 0x19
SEGMENT_COMMAND_SIZE, SECTION_SIZE, NLIST_SIZE, RELOCATION_SIZE = 72, 80, 16, 8
N_STAB, N_TYPE, N_EXT, N_ABS = 0xE0, 0x0E, 0x01, 0x02
R_EXTERN = 1 << 27
R_SYMBOLNUM = 0xFFFFFF


class NotHandled(Exception):
    pass


def load_commands(data):
    """(command, offset) for each load command of the file."""
    magic, _, _, _, count = struct.unpack_from("<IiiII", data, 0)
    if magic != MH_MAGIC_64:
        raise NotHandled("not a 64-bit Mach-O file")
    offset = MACH_HEADER_SIZE
    for _ in range(count):
        command, size = struct.unpack_from("<II", data, offset)
        yield command, offset
        offset += size


def relocation_tables(data, segment):
    """(offset, count) of each section's relocations in a segment command."""
    sections = struct.unpack_from("<I", data, segment + 64)[0]
    for index in range(sections):
        yield struct.unpack_from("<II", data, segment + SEGMENT_COMMAND_SIZE + SECTION_SIZE * index + 56)


def external_relocations(data, segments):
    """(offset of the word that holds the symbol number, that word) of each
    relocation that refers to a symbol."""
    for segment in segments:
        for table, relocations in relocation_tables(data, segment):
            for place in range(table + 4, table + RELOCATION_SIZE * relocations, RELOCATION_SIZE):
                info = struct.unpack_from("<I", data, place)[0]
                if info & R_EXTERN:
                    yield place, info


def relocation_targets(data, segments, symtab):
    """The name of the symbol each relocation refers to, in order."""
    start, _, strings, _ = struct.unpack_from("<IIII", data, symtab + 8)
    names = []
    for _, info in external_relocations(data, segments):
        name = strings + struct.unpack_from("<I", data, start + NLIST_SIZE * (info & R_SYMBOLNUM))[0]
        names.append(bytes(data[name:data.index(0, name)]))
    return names


def is_local_absolute(entry):
    kind = entry[4]
    return not kind & N_STAB and not kind & N_EXT and kind & N_TYPE == N_ABS


def drop_absolute_symbols(data):
    """Rewrites data without its local absolute symbols; the count dropped."""
    commands = dict()
    segments = []
    for command, offset in load_commands(data):
        if command == LC_SEGMENT_64:
            segments.append(offset)
        else:
            commands.setdefault(command, offset)
    if LC_SYMTAB not in commands:
        return 0
    symtab = commands[LC_SYMTAB]
    start, count = struct.unpack_from("<II", data, symtab + 8)
    entries = [bytes(data[start + NLIST_SIZE * i:start + NLIST_SIZE * (i + 1)]) for i in range(count)]
    kept = [index for index, entry in enumerate(entries) if not is_local_absolute(entry)]
    dropped = count - len(kept)
    if not dropped:
        return 0
    new_index = {old: new for new, old in enumerate(kept)}
    targets = relocation_targets(data, segments, symtab)

    for place, info in list(external_relocations(data, segments)):
        symbol = info & R_SYMBOLNUM
        if symbol not in new_index:
            raise NotHandled(f"a relocation refers to the absolute symbol number {symbol}")
        struct.pack_into("<I", data, place, info & ~R_SYMBOLNUM | new_index[symbol])

    # Local symbols come first in the table, so the external ones move down.
    if LC_DYSYMTAB in commands:
        dysymtab = commands[LC_DYSYMTAB]
        _, local_count, first_defined, _, first_undefined, _ = struct.unpack_from("<6I", data, dysymtab + 8)
        if max(index for index in range(count) if index not in new_index) >= local_count:
            raise NotHandled("an absolute symbol lies outside the local symbols")
        if struct.unpack_from("<I", data, dysymtab + 60)[0]:
            raise NotHandled("the file has indirect symbols")
        struct.pack_into("<I", data, dysymtab + 12, local_count - dropped)
        struct.pack_into("<I", data, dysymtab + 16, first_defined - dropped)
        struct.pack_into("<I", data, dysymtab + 24, first_undefined - dropped)

    data[start:start + NLIST_SIZE * count] = b"".join(entries[i] for i in kept) + bytes(NLIST_SIZE * dropped)
    struct.pack_into("<I", data, symtab + 12, len(kept))
    if relocation_targets(data, segments, symtab) != targets:
        raise NotHandled("the relocations would no longer refer to the same symbols")
    return dropped


def main(paths):
    for path in paths:
        with open(path, "rb") as file:
            data = bytearray(file.read())
        try:
            dropped = drop_absolute_symbols(data)
        except (NotHandled, struct.error) as error:
            sys.exit(f"drop_absolute_symbols: {path}: {error}")
        if dropped:
            with open(path, "wb") as file:
                file.write(data)


if __name__ == "__main__":
    main(sys.argv[1:])
