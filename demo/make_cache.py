"""Writes a small demo game cache: the marker file, index files and a few folders."""
import os
import sys
import zipfile

with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as archive:
    archive.writestr("main_file_cache.dat", os.urandom(8 * 1024 * 1024))
    for index in range(5):
        archive.writestr(f"main_file_cache.idx{index}", os.urandom(4096))
    for folder in ("sprites", "sounds", "maps"):
        for item in range(20):
            archive.writestr(f"{folder}/{item:03d}.bin", (f"{folder} {item} " * 200).encode())
