#!/usr/bin/env python3
"""Makes the hostile and odd archives that the extraction tests unpack.

Usage: archive_fixtures.py OUTPUT_FOLDER

Every archive is built here, at test time, with zipfile/tarfile or as raw
bytes where a header has to be malformed. Each file's content is
"content of NAME" unless a test needs something else.
"""

import gzip
import io
import os
import random
import struct
import sys
import tarfile
import zipfile
import warnings
import zlib


def content(name):
    return ("content of " + name).encode("utf-8", "surrogateescape")


# ---------------------------------------------------------------- zip ----

def zip_entry(name, data=None, system=3, attr=0o100644 << 16, method=zipfile.ZIP_DEFLATED):
    info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
    info.create_system = system
    info.external_attr = attr
    info.compress_type = method
    return info, content(name) if data is None else data


def make_zip(entries, stream=None):
    buffer = stream if stream is not None else io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        for info, data in entries:
            archive.writestr(info, data)
    return buffer.getvalue() if stream is None else stream.data


def central_headers(data):
    """Yields (offset, name) of every central-directory header."""
    end = data.rindex(b"PK\x05\x06")
    count, _, start = struct.unpack_from("<HII", data, end + 10)
    offset = start
    for _ in range(count):
        assert data[offset:offset + 4] == b"PK\x01\x02"
        name_len, extra_len, comment_len = struct.unpack_from("<HHH", data, offset + 28)
        yield offset, data[offset + 46:offset + 46 + name_len].decode()
        offset += 46 + name_len + extra_len + comment_len


def patch_entry(data, name, central_field, local_field, value):
    """Writes a 32-bit `value` into the named entry's central and local headers."""
    data = bytearray(data)
    for offset, entry_name in central_headers(bytes(data)):
        if entry_name == name:
            struct.pack_into("<I", data, offset + central_field, value)
            if local_field is not None:
                local = struct.unpack_from("<I", data, offset + 42)[0]
                struct.pack_into("<I", data, local + local_field, value)
    return bytes(data)


class Unseekable(io.RawIOBase):
    """A write-only stream without seeking, so zipfile uses data descriptors."""

    def __init__(self):
        self.data = b""

    def writable(self):
        return True

    def write(self, chunk):
        self.data += bytes(chunk)
        return len(chunk)


def zip64_archive(name, data):
    """One stored entry with Zip64 extra fields and Zip64 end records, as
    writers make them for archives beyond 4 GiB."""
    crc = zlib.crc32(data)
    local_extra = struct.pack("<HHQQ", 1, 16, len(data), len(data))
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0, 0, 0, 0x21, crc, 0xFFFFFFFF, 0xFFFFFFFF,
                        len(name), len(local_extra)) + name.encode() + local_extra + data
    central_extra = struct.pack("<HHQQQ", 1, 24, len(data), len(data), 0)
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, (3 << 8) | 45, 45, 0, 0, 0, 0x21, crc,
                          0xFFFFFFFF, 0xFFFFFFFF, len(name), len(central_extra), 0, 0, 0,
                          0o100644 << 16, 0xFFFFFFFF) + name.encode() + central_extra
    cd_offset = len(local)
    end64_offset = cd_offset + len(central)
    end64 = struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, 1, 1, len(central), cd_offset)
    locator = struct.pack("<IIQI", 0x07064B50, 0, end64_offset, 1)
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
    return local + central + end64 + locator + end


def zip_fixtures():
    names = ["../x", "a/../../x", "/etc/x", "a/../b", "../Cache/x", "../cache/x", "../Cache2/x", "after.txt"]
    yield "traversal.zip", make_zip([zip_entry(n) for n in names])
    yield "dot_slash.zip", make_zip([zip_entry("./", b""), zip_entry("in.txt")])
    # 5 MiB of zeros in five entries, a few KB packed: more than a 4 MiB volume takes.
    yield "five_mib.zip", make_zip([zip_entry("first.txt")] +
                                   [zip_entry("zeros%d" % i, bytes(1 << 20)) for i in range(5)])
    yield "empty_name_file.zip", make_zip([zip_entry("")])
    yield "dot_file.zip", make_zip([zip_entry(".")])
    yield "duplicates.zip", make_zip([zip_entry("d.txt", b"first and longer"), zip_entry("d.txt", b"second")])
    yield "file_then_folder.zip", make_zip([zip_entry("a"), zip_entry("a/b")])
    yield "folder_then_file.zip", make_zip([zip_entry("a/", b""), zip_entry("a")])
    yield "file_then_folder_entry.zip", make_zip([zip_entry("f"), zip_entry("f/", b"")])
    yield "symlink.zip", make_zip([zip_entry("l", b"target.txt", attr=0o120777 << 16)])
    yield "mode_0755.zip", make_zip([zip_entry("run.sh", attr=0o100755 << 16)])
    yield "special_files.zip", make_zip([zip_entry("fifo", b"fifo data", attr=0o010644 << 16),
                                         zip_entry("device", b"", attr=0o020644 << 16)])
    yield "directories.zip", make_zip([
        zip_entry("unix_dir", b"", system=3, attr=0o040755 << 16),
        zip_entry("osx_dir", b"", system=19, attr=0o040755 << 16),
        zip_entry("dos_dir", b"", system=0, attr=0x10),
        zip_entry("ntfs_dir", b"", system=11, attr=0x10),
        zip_entry("vfat_dir", b"", system=14, attr=0x10),
        zip_entry("slash_dir/", b"", system=7, attr=0),
        zip_entry("a/b/c/", b""),
        # The attribute bits count only for the systems that define them.
        zip_entry("unix_dos_bit", b"file", system=3, attr=(0o100644 << 16) | 0x10),
        zip_entry("dos_unix_bits", b"file", system=0, attr=0o040755 << 16),
        zip_entry("mac_dos_bit", b"file", system=7, attr=0x10),
        zip_entry("x/y/z.dat"),
    ])
    yield "empty.zip", make_zip([])
    yield "backslash.zip", make_zip([zip_entry("a\\b.txt")])
    yield "stored.zip", make_zip([zip_entry("s.txt", method=zipfile.ZIP_STORED)])
    good = make_zip([zip_entry("first.txt"), zip_entry("bad.txt", b"the content as read" * 50)])
    yield "bad_crc.zip", patch_entry(good, "bad.txt", 16, 14, 0x12345678)
    yield "bad_size.zip", patch_entry(good, "bad.txt", 24, 22, 5)
    # libzip reads the data where the local header's name and extra lengths
    # say it starts; a damaged length sends it elsewhere.
    damaged_local = bytearray(good)
    for offset, name in central_headers(good):
        if name == "bad.txt":
            local = struct.unpack_from("<I", good, offset + 42)[0]
            struct.pack_into("<H", damaged_local, local + 26, 1000)
    yield "bad_local_header.zip", bytes(damaged_local)
    yield "bzip2_method.zip", make_zip([zip_entry("first.txt"),
                                        zip_entry("sub/dir/packed.txt", method=zipfile.ZIP_BZIP2)])
    yield "zip64.zip", zip64_archive("big/z64.txt", content("big/z64.txt"))
    yield "descriptors.zip", make_zip([zip_entry("dd/one.txt"), zip_entry("dd/two.txt", b"x" * 100000)],
                                      stream=Unseekable())
    yield "truncated.zip", good[:len(good) // 2]
    yield "zero_bytes.zip", b""
    # A central directory longer than the end of a zip that holds its end records.
    yield "long_directory.zip", make_zip([zip_entry("d/%0198d" % i, b"") for i in range(300)])


# ---------------------------------------------------------------- tar ----

def tar_entry(name, kind=tarfile.REGTYPE, data=None, mode=0o644, link=""):
    info = tarfile.TarInfo(name)
    info.type = kind
    info.mode = mode
    info.linkname = link
    info.mtime = 1577836800
    if kind in (tarfile.REGTYPE, tarfile.AREGTYPE, b"7", b"Z"):
        data = content(name) if data is None else data
        info.size = len(data)
    else:
        data = None
    return info, data


def make_tar(entries, fmt=tarfile.GNU_FORMAT):
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w", format=fmt) as archive:
        for info, data in entries:
            archive.addfile(info, io.BytesIO(data) if data is not None else None)
    return buffer.getvalue()


def gz(data):
    return gzip.compress(data, mtime=0)


def pseudo_random(size):
    """The bytes of a small generator the tests repeat: x = x * 1103515245 + 12345 (mod 2^31), byte x >> 16."""
    out = bytearray(size)
    x = 1
    for i in range(size):
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        out[i] = (x >> 16) & 0xFF
    return bytes(out)


def members_across_reads():
    """Two members, the first one's 8-byte trailer across the 256 KiB boundary where the reader reads on."""
    plain = make_tar([tar_entry("big.bin", data=pseudo_random(600000))])
    boundary = 256 * 1024
    cut = boundary
    for _ in range(50):
        size = len(gz(plain[:cut]))
        if boundary < size < boundary + 8:
            return gz(plain[:cut]) + gz(plain[cut:])
        cut += boundary + 4 - size
    raise RuntimeError("no cut puts the trailer across the boundary")


def ustar_header(name, size, kind=b"0", mode=0o644):
    """A single raw ustar header, for streams that tarfile won't write."""
    header = bytearray(512)
    header[0:len(name)] = name.encode()
    header[100:108] = b"%07o\0" % mode
    header[108:124] = b"0000000\x000000000\0"
    header[124:136] = b"%011o\0" % size
    header[136:148] = b"%011o\0" % 1577836800
    header[156:157] = kind
    header[257:265] = b"ustar\x0000"
    header[148:156] = b" " * 8
    header[148:156] = b"%06o\0 " % sum(header)
    return bytes(header)


def pad(data):
    return data + b"\0" * (-len(data) % 512)


def pax_sparse(name, real_size, chunks):
    """A regular file in the pax sparse form 1.0: the map, then the data."""
    sparse_map = "%d\n" % len(chunks) + "".join("%d\n%d\n" % (offset, len(data)) for offset, data in chunks)
    body = pad(sparse_map.encode()) + b"".join(data for _, data in chunks)
    info = tarfile.TarInfo("GNUSparseFile.0/" + name)
    info.size = len(body)
    info.pax_headers = {"GNU.sparse.major": "1", "GNU.sparse.minor": "0", "GNU.sparse.name": name,
                        "GNU.sparse.realsize": str(real_size)}
    return info, body


def tar_fixtures():
    names = ["../x", "a/../../x", "/etc/x", "a/../b", "../Cache/x", "../cache/x", "../Cache2/x", "after.txt"]
    yield "traversal.tar.gz", gz(make_tar([tar_entry(n) for n in names]))
    yield "five_mib.tar.gz", gz(make_tar([tar_entry("first.txt")] +
                                         [tar_entry("zeros%d" % i, data=bytes(1 << 20)) for i in range(5)]))
    yield "links.tar.gz", gz(make_tar([
        tar_entry("a/b/l", tarfile.SYMTYPE, link="../c/f"),
        tar_entry("abs", tarfile.SYMTYPE, link="/usr/lib/x"),
        tar_entry("a2/l", tarfile.SYMTYPE, link="../../../x"),
        tar_entry("y/l", tarfile.SYMTYPE, link="x/../y"),
        tar_entry("d", tarfile.SYMTYPE, link="."),
        tar_entry("d/l", tarfile.SYMTYPE, link="f"),
        tar_entry("d/f", data=b"written through d"),
        tar_entry("over", data=b"a file first"),
        tar_entry("over", tarfile.SYMTYPE, link="d/f"),
        tar_entry("full/", tarfile.DIRTYPE, mode=0o755),
        tar_entry("full/x"),
        tar_entry("full", tarfile.SYMTYPE, link="."),
        tar_entry("self", tarfile.SYMTYPE, link="../Cache"),
        tar_entry("over", data=b"through over"),
        tar_entry("after.txt"),
    ]))
    # Leads inside (to the destination itself), but would replace the
    # destination folder with a link.
    yield "link_at_destination.tar.gz", gz(make_tar([tar_entry(".", tarfile.SYMTYPE, link="Cache")]))
    yield "nul_flag.tar.gz", gz(make_tar([tar_entry("lib/", tarfile.AREGTYPE, b""),
                                          tar_entry("lib/x", tarfile.AREGTYPE)]))
    long_name = "/".join(["d" * 99, "e" * 99, "f" * 100])
    yield "long_pax.tar.gz", gz(make_tar([tar_entry(long_name)], fmt=tarfile.PAX_FORMAT))
    yield "long_gnu.tar.gz", gz(make_tar([tar_entry(long_name)], fmt=tarfile.GNU_FORMAT))
    yield "long_ustar.tar.gz", gz(make_tar([tar_entry("p" * 150 + "/" + "n" * 90)], fmt=tarfile.USTAR_FORMAT))
    hard = tar_entry("hard", tarfile.LNKTYPE, link="regular")
    char, block, fifo = (tar_entry("char", tarfile.CHRTYPE), tar_entry("block", tarfile.BLKTYPE),
                         tar_entry("fifo", tarfile.FIFOTYPE))
    for info in (char[0], block[0]):
        info.devmajor, info.devminor = 1, 3
    yield "special.tar.gz", gz(make_tar([tar_entry("regular"), hard, char, block, fifo,
                                         tar_entry("after.txt")]))
    yield "odd_types.tar.gz", gz(make_tar([tar_entry("contiguous", b"7"), tar_entry("unknown", b"Z"),
                                           tar_entry("old_sparse", tarfile.GNUTYPE_SPARSE),
                                           tar_entry("zero_flag/", tarfile.REGTYPE, b"")]))
    # Names are bytes: UTF-8 in a pax record, and a byte that is no UTF-8.
    yield "byte_names.tar.gz", gz(make_tar([tar_entry("short-\u00e9"), tar_entry("\udcff.bin")],
                                           fmt=tarfile.PAX_FORMAT))
    yield "sparse.tar.gz", gz(make_tar([pax_sparse("holes.bin", 20000, [(1000, b"A" * 100),
                                                                         (9000, b"B" * 50)])],
                                       fmt=tarfile.PAX_FORMAT))
    yield "modes.tar.gz", gz(make_tar([
        tar_entry("m0755", mode=0o755), tar_entry("m0400", mode=0o400), tar_entry("m4755", mode=0o4755),
        tar_entry("d0555/", tarfile.DIRTYPE, mode=0o555), tar_entry("d0500/", tarfile.DIRTYPE, mode=0o500),
        tar_entry("p/q/r/", tarfile.DIRTYPE, mode=0o750), tar_entry("made/on/way.txt"),
        tar_entry("made/", tarfile.DIRTYPE, mode=0o700),
    ]))
    yield "duplicates.tar.gz", gz(make_tar([tar_entry("d.txt", data=b"first and longer"),
                                            tar_entry("d.txt", data=b"second", mode=0o755)]))
    yield "file_then_folder.tar.gz", gz(make_tar([tar_entry("a"), tar_entry("a/b")]))
    yield "folder_then_file.tar.gz", gz(make_tar([tar_entry("a/", tarfile.DIRTYPE), tar_entry("a")]))
    yield "file_then_folder_entry.tar.gz", gz(make_tar([tar_entry("f"), tar_entry("f/", tarfile.DIRTYPE)]))
    yield "dot_dir.tar.gz", gz(make_tar([tar_entry("./", tarfile.DIRTYPE, mode=0o750), tar_entry("in.txt")]))
    yield "dot_file.tar.gz", gz(make_tar([tar_entry(".")]))

    plain = make_tar([tar_entry("one.txt"), tar_entry("two.txt")])
    yield "two_members.tar.gz", gz(plain[:700]) + gz(plain[700:])
    yield "members_across_reads.tar.gz", members_across_reads()
    bad_first = bytearray(gz(plain[:1024]))
    bad_first[-8] ^= 0xFF
    yield "bad_member_crc.tar.gz", bytes(bad_first) + gz(plain[1024:])
    noise = random.Random(5).randbytes(300000)
    big = make_tar([tar_entry("first.txt"), tar_entry("noise.bin", data=noise)])
    compressed = gz(big)
    yield "truncated.tar.gz", compressed[:len(compressed) // 2]
    # Everything after the end-of-archive marker is never looked at.
    ended = make_tar([tar_entry("one.txt")])
    yield "garbage_after_end.tar.gz", gz(ended + b"\x01garbage" * 1000)
    yield "cut_after_end.tar.gz", gz(ended + noise)[:-100000]
    bad_trailer = bytearray(gz(ended))
    bad_trailer[-8] ^= 0xFF
    yield "bad_trailer_after_end.tar.gz", bytes(bad_trailer)
    body = ustar_header("one.txt", 5) + pad(b"hello")
    yield "zero_then_header.tar.gz", gz(body + b"\0" * 512 + ustar_header("two.txt", 5) + pad(b"world"))
    yield "one_zero_block.tar.gz", gz(body + b"\0" * 512)
    yield "no_end_marker.tar.gz", gz(body)
    yield "cut_in_padding.tar.gz", gz(body[:512 + 100])
    yield "cut_in_data.tar.gz", gz(body[:512 + 3])
    yield "cut_in_header.tar.gz", gz(body + ustar_header("two.txt", 5)[:300])
    bad_sum = bytearray(ustar_header("two.txt", 5))
    bad_sum[0] = ord("T")
    yield "bad_checksum.tar.gz", gz(body + bytes(bad_sum) + pad(b"world") + b"\0" * 1024)
    yield "only_end_marker.tar.gz", gz(b"\0" * 1024)
    yield "no_tar_data.tar.gz", gz(b"")
    yield "plain.tar", plain
    yield "zero_bytes.tar.gz", b""
    yield "short_header.tar.gz", gz(plain)[:6]


# ------------------------------------- zip: stored names, shared data ----
# Archives whose central directory says more than libzip lets through:
# names beside a Unicode path field, entries whose data overlap, two end
# records, and names nested deeper than any path can go.

def with_central_records(entries, records):
    """The local entries `entries`, then `records` (raw central headers) as
    the central directory, then an end record counting them."""
    directory = b"".join(records)
    return entries + directory + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(records), len(records),
                                             len(directory), len(entries), 0)


def local_part(data):
    """The local entries of a zip made by make_zip: everything before its
    central directory."""
    end = data.rindex(b"PK\x05\x06")
    return data[:struct.unpack_from("<I", data, end + 16)[0]]


def central_record(data, name):
    """The raw central header of the entry `name`, and its name's offset in it."""
    for offset, entry_name in central_headers(data):
        if entry_name == name:
            name_len, extra_len, comment_len = struct.unpack_from("<HHH", data, offset + 28)
            return data[offset:offset + 46 + name_len + extra_len + comment_len]
    raise KeyError(name)


def renamed(record, name):
    """A central header like `record` under another name of the same length."""
    return record[:46] + name.encode() + record[46 + len(name):]


def unicode_path_field(stored, shown):
    """An Info-ZIP Unicode path field: version 1, the CRC-32 of the stored
    name, and the name to show instead."""
    body = struct.pack("<BI", 1, zlib.crc32(stored.encode())) + shown.encode()
    return struct.pack("<HH", 0x7075, len(body)) + body


def local_entry(name, data):
    """A stored entry's local header and data, as raw bytes."""
    return struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, 0, 0x21, zlib.crc32(data), len(data), len(data),
                       len(name), 0) + name.encode() + data


def zip_guard_fixtures():
    info, data = zip_entry("a.txt")
    info.extra = unicode_path_field("a.txt", "b.txt")
    yield "unicode_path.zip", make_zip([(info, data)])

    # 200 central records, one local entry: the same data under 200 names.
    single = make_zip([zip_entry("n000", b"\0" * (1 << 20))])
    record = central_record(single, "n000")
    yield "shared_data.zip", with_central_records(local_part(single), [renamed(record, "n%03d" % i) for i in range(200)])

    # A stored entry whose data is another complete entry, listed as well.
    inner = local_entry("inner", b"content of inner")
    outer = local_entry("outer", inner)
    central = []
    for name, offset, data in (("outer", 0, inner), ("inner", 30 + len("outer"), b"content of inner")):
        central.append(struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, (3 << 8) | 20, 20, 0, 0, 0, 0x21,
                                   zlib.crc32(data), len(data), len(data), len(name), 0, 0, 0, 0,
                                   0o100644 << 16, offset) + name.encode())
    yield "nested_data.zip", with_central_records(outer, central)

    # A second end record in the comment, pointing at the same records.
    plain = make_zip([zip_entry("one.txt")])
    end = plain[-22:]
    yield "two_ends.zip", plain[:-2] + struct.pack("<H", len(end)) + end

    # The comment holds a second central directory, listing another entry,
    # and an end record for it: both end records are whole, and they differ.
    both = make_zip([zip_entry("one.txt"), zip_entry("two.txt")])
    records = [central_record(both, name) for name in ("one.txt", "two.txt")]
    locals_ = local_part(both)
    first = with_central_records(locals_, records[:1])
    second_offset = len(first)
    second = records[1] + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(records[1]), second_offset, 0)
    yield "two_directories.zip", first[:-2] + struct.pack("<H", len(second)) + second

    # A stored jar among the entries: its own end record lies near the end
    # of the archive too, but its records are not where it says.
    jar = make_zip([zip_entry("META-INF/MANIFEST.MF", b"Manifest-Version: 1.0\n"), zip_entry("game/Main.class")])
    yield "stored_jar.zip", make_zip([zip_entry("main_file_cache.dat"),
                                      zip_entry("lib/game.jar", jar, method=zipfile.ZIP_STORED)])

    good = make_zip([zip_entry("first.txt"), zip_entry("bad.txt", b"the content as read" * 50)])
    no_signature = bytearray(good)
    for offset, name in central_headers(good):
        if name == "bad.txt":
            local = struct.unpack_from("<I", good, offset + 42)[0]
            no_signature[local:local + 4] = b"PK\x00\x00"
    yield "bad_local_signature.zip", bytes(no_signature)

    # A NUL in a stored name: the file system sees the name up to it.
    yield "nul_name.zip", make_zip([zip_entry("aXb.txt")]).replace(b"aXb.txt", b"a\0b.txt")

    # Deeper than any path the file system takes, in both formats.
    yield "deep_folder.zip", make_zip([zip_entry("a/" * 32767, b"")])
    yield "deep_path.tar.gz", gz(make_tar([tar_entry("a/" * 40000 + "f")], fmt=tarfile.PAX_FORMAT))

# ------------------------------------------- tar: kinds and end rules ----
# Streams that a tar reader must read exactly: entries it has to pass over
# whole, special headers in long runs, and the end-of-archive rules after
# entries that make nothing.

def tar_block(name, size, kind=b"0", link=b"", magic=b"ustar\x0000", extra=b"", mode=0o644):
    """A raw header; `extra` is written from byte 345 on (the prefix field
    for ustar, the old sparse fields for the GNU magic)."""
    header = bytearray(ustar_header(name, size, kind, mode))
    header[157:157 + len(link)] = link
    header[257:265] = magic
    header[345:345 + len(extra)] = extra
    header[148:156] = b" " * 8
    header[148:156] = b"%06o\0 " % sum(header)
    return bytes(header)


def member(name, data=None, kind=b"0", link=b"", mode=0o644):
    data = content(name) if data is None else data
    return tar_block(name, len(data), kind, link, mode=mode) + pad(data)


def pax_body(records):
    body = b""
    for key, value in records:
        item = b" " + key.encode() + b"=" + value + b"\n"
        length = len(item) + 1
        while len(str(length)) + len(item) != length:
            length += 1
        body += str(length).encode() + item
    return body


def pax_member(records, kind=b"x"):
    return member("PaxHeader", pax_body(records), kind)


END = b"\0" * 1024


def old_sparse_member(name, chunks):
    """An old GNU sparse entry whose map continues in one extension block."""
    data = b"".join(piece for _, piece in chunks)
    first, rest = chunks[:4], chunks[4:]
    fields = b"".join(b"%011o\0%011o\0" % (offset, len(piece)) for offset, piece in first)
    real_size = chunks[-1][0] + len(chunks[-1][1])
    extra = bytearray(150)
    extra[386 - 345:386 - 345 + len(fields)] = fields
    extra[482 - 345] = 1 if rest else 0
    extra[483 - 345:495 - 345] = b"%011o\0" % real_size
    header = tar_block(name, len(data), b"S", magic=b"ustar  \0", extra=bytes(extra))
    extension = bytearray(512)
    more = b"".join(b"%011o\0%011o\0" % (offset, len(piece)) for offset, piece in rest)
    extension[0:len(more)] = more
    return header + bytes(extension) + pad(data)


def leak(flag):
    return member("leaked_" + flag) + END


def with_size_field(name, field):
    header = bytearray(tar_block(name, 0))
    header[124:136] = field
    header[148:156] = b" " * 8
    header[148:156] = b"%06o\0 " % sum(header)
    return bytes(header)


def tar_kind_fixtures():
    one, two = member("one.txt"), member("two.txt")
    zero = b"\0" * 512
    global_header = pax_member([("path", b"from_global")], b"g")
    yield "global_then_zero_block.tar.gz", gz(one + global_header + zero + two + END)
    yield "volume_then_zero_block.tar.gz", gz(one + member("label", b"", b"V") + zero + two + END)
    yield "global_then_end.tar.gz", gz(one + global_header + zero)
    yield "global_not_applied.tar.gz", gz(global_header + one + END)
    yield "zero_block_then_cut.tar.gz", gz(one + zero + b"\0" * 100)
    yield "special_then_end.tar.gz", gz(one + pax_member([("path", b"never")]))
    # The data of "f" is a whole member for "g": read as headers, it would
    # write "g" instead of "f".
    hidden = member("g") + END
    runs = [b"".join(pax_member([("comment", b"%d" % n)]) for n in range(32)),
            b"".join(pax_member([("comment", b"%d" % n)]) + member("././@LongLink", b"f\0", b"L")
                     for n in range(20))]
    yield "many_pax_headers.tar.gz", gz(runs[0] + member("f", hidden) + END)
    yield "many_mixed_headers.tar.gz", gz(runs[1] + member("ignored", hidden) + END)
    # Each skipped entry's data is a whole member named after its flag: it
    # shows up only when the data is read as headers.
    skipped = [
        member("dumpdir", b"Ysub\0Nfile\0\0", b"D"),
        # A mode with the file-type bits of a regular file, as some writers
        # store it.
        member("multi", leak("M"), b"M", mode=0o100644),
        member("solaris", pax_body([("path", b"from_X"), ("size", b"3")]), b"X"),
        member("label", b"", b"V"),
        member("label_with_data", leak("V"), b"V"),
        member("contiguous", leak("7"), b"7"),
        member("unknown", leak("Q"), b"Q"),
        member("lower", leak("z"), b"z"),
        # Older writers give a hard link its target's size but no data.
        tar_block("hard", 1000, b"1", b"one.txt"),
        member("global", leak("g"), b"g"),
        old_sparse_member("old_sparse", [(n * 4096, b"%d" % n * 10) for n in range(6)]),
    ]
    followed = [entry + member("after_" + entry[:100].rstrip(b"\0").decode()) for entry in skipped]
    yield "skipped_kinds.tar.gz", gz(b"".join(followed) + END)
    # The kinds that never carry data, each with a size field as though it
    # did: the entry after each is a header, not data.
    dataless = [("hard", b"1", b"one.txt"), ("symlink", b"2", b"one.txt"), ("char", b"3", b""),
                ("block", b"4", b""), ("folder", b"5", b""), ("nul_folder/", b"\0", b""), ("fifo", b"6", b"")]
    yield "sized_dataless_kinds.tar.gz", gz(one + b"".join(
        tar_block(name, 1500, kind, link) + member("after_" + name.rstrip("/")) for name, kind, link in dataless)
        + END)
    yield "long_link_then_file.tar.gz", gz(member("././@LongLink", b"target.txt\0", b"K")
                                           + member("kfile", b"regular after K") + END)
    yield "linkpath_then_file.tar.gz", gz(pax_member([("linkpath", b"target.txt")])
                                          + member("pfile", b"regular with linkpath") + END)
    # An 8 MiB record of a kind that isn't used is passed over.
    large_comment = pax_body([("comment", b"c" * (8 << 20))])
    yield "pax_large_comment.tar.gz", gz(member("PaxHeader", large_comment, b"x") + one + END)
    # Refusals: each is one line, and nothing after it is read.
    too_large = pax_body([("path", b"p" * ((1 << 20) + 1))])
    yield "pax_path_too_large.tar.gz", gz(member("PaxHeader", too_large, b"x") + one + END)
    yield "pax_bad_length.tar.gz", gz(member("PaxHeader", b"9 path=never\n", b"x") + one + END)
    yield "pax_bad_size.tar.gz", gz(pax_member([("size", b"99999999999999999999")]) + one + END)
    yield "pax_nul_in_path.tar.gz", gz(pax_member([("path", b"a\0b")]) + one + END)
    yield "size_not_a_number.tar.gz", gz(one + with_size_field("bad", b"0000000012x\0") + END)
    # Base-256 sizes: 2**56 bytes, and a negative one.
    yield "size_beyond_data.tar.gz", gz(one + with_size_field("huge", b"\x80\0\0\0\x01" + b"\0" * 7)
                                        + b"x" * 1000)
    yield "size_negative.tar.gz", gz(one + with_size_field("bad", b"\xff" * 12) + END)
    overlap = [(1000, b"A" * 100), (1050, b"B" * 50)]
    yield "sparse_overlap.tar.gz", gz(make_tar([pax_sparse("holes.bin", 20000, overlap)],
                                               fmt=tarfile.PAX_FORMAT))
    # The older pax sparse forms keep the map in records. The 1.0 form's
    # map here is well formed, but holds more chunks than the reader keeps.
    pieces = b"A" * 100 + b"B" * 50
    yield "sparse_map_record.tar.gz", gz(pax_member([
        ("GNU.sparse.size", b"20000"), ("GNU.sparse.numblocks", b"2"), ("GNU.sparse.name", b"holes.bin"),
        ("GNU.sparse.map", b"1000,100,9000,50")]) + member("GNUSparseFile.0/holes.bin", pieces) + END)
    yield "sparse_offset_records.tar.gz", gz(pax_member([
        ("path", b"holes.bin"), ("GNU.sparse.size", b"20000"), ("GNU.sparse.numblocks", b"2"),
        ("GNU.sparse.offset", b"1000"), ("GNU.sparse.numbytes", b"100"),
        ("GNU.sparse.offset", b"9000"), ("GNU.sparse.numbytes", b"50")]) + member("stored", pieces) + END)
    yield "sparse_too_many.tar.gz", gz(pax_member([
        ("GNU.sparse.major", b"1"), ("GNU.sparse.minor", b"0"), ("GNU.sparse.name", b"holes.bin"),
        ("GNU.sparse.realsize", b"20000")]) + member("GNUSparseFile.0/holes.bin", pad(b"262145\n" + b"0\n0\n" * 262145)) + END)
    beyond = [(19990, b"A" * 100)]
    yield "sparse_beyond_size.tar.gz", gz(make_tar([pax_sparse("holes.bin", 20000, beyond)],
                                                   fmt=tarfile.PAX_FORMAT))


def main():
    warnings.simplefilter("ignore")  # duplicate names are wanted here
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    fixtures = list(zip_fixtures()) + list(tar_fixtures()) + list(zip_guard_fixtures()) + list(tar_kind_fixtures())
    for name, data in fixtures:
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
