"""Writes a small demo game cache: the marker file, index files and a few folders.

Usage: make_cache.py ARCHIVE
       make_cache.py --change NAME ARCHIVE   (the next release: NAME gets new
                                              bytes, every other entry stays as it was)
"""
import os
import sys
import zipfile


def write_new(path):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("main_file_cache.dat", os.urandom(8 * 1024 * 1024))
        for index in range(5):
            archive.writestr(f"main_file_cache.idx{index}", os.urandom(4096))
        for folder in ("sprites", "sounds", "maps"):
            for item in range(20):
                archive.writestr(f"{folder}/{item:03d}.bin", (f"{folder} {item} " * 200).encode())


def change_entry(path, changed):
    # Same names, times and compression for the others, so their bytes stay the same.
    with zipfile.ZipFile(path) as old:
        entries = [(info, old.read(info)) for info in old.infolist()]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for info, data in entries:
            archive.writestr(info, os.urandom(len(data)) if info.filename == changed else data)


if sys.argv[1] == "--change":
    change_entry(sys.argv[3], sys.argv[2])
else:
    write_new(sys.argv[1])
