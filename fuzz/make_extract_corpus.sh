#!/bin/sh
# Seeds for the extraction fuzz targets from the test fixtures:
#   fuzz/make_extract_corpus.sh OUTPUT_FOLDER
# makes OUTPUT_FOLDER/unzip and OUTPUT_FOLDER/untar_gz.
set -eu
out=$1
here=$(cd "$(dirname "$0")" && pwd)
fixtures=$(mktemp -d)
trap 'rm -rf "$fixtures"' EXIT
python3 "$here/../tests/support/archive_fixtures.py" "$fixtures"
rm -rf "$out/unzip" "$out/untar_gz"
mkdir -p "$out/unzip" "$out/untar_gz"
cp "$fixtures"/*.zip "$out/unzip/"
for archive in "$fixtures"/*.tar.gz; do
  name=$(basename "$archive")
  { printf '\0'; cat "$archive"; } > "$out/untar_gz/$name"
  # The odd first byte asks the target to compress the rest itself.
  { printf '\1'; gzip -dc "$archive" 2>/dev/null || true; } > "$out/untar_gz/$name.tar"
done
