#!/bin/bash
# Delta updates against whole downloads, through nginx limited to 8 MiB/s:
#   a 30 MiB jar of 2,000 deflated entries with 1 entry changed
#   a 59 MiB game cache with 5 % of its entries changed
#   the jar rebuilt by a build that stamps every entry with its day
#   the jar from a server without ranges (nginx max_ranges 0)
#   the jar with its directory published beside it (brenvolt-manifest writes it)
# Usage: bench/delta.sh [BUILD_FOLDER] [ROUNDS]
# Prints, for each, the median wall time, the bytes nginx sent and the
# requests it answered, for the rebuild and for the whole download.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/lib.sh
source "$source_dir/bench/lib.sh"
build=${1:-$source_dir/build-bench}
rounds=${2:-5}
work=$source_dir/bench/out/delta
mkdir -p "$work/site" "$work/x"

build_target "$build" delta_bench
build_target "$build" brenvolt-manifest
ours=$build/bench/delta_bench

# The inputs, made once: each pair shares every unchanged entry's bytes.
[ -f "$work/site/jar-2.jar" ] || python3 - "$work/site" <<'PY'
import os, random, sys, zipfile
site = sys.argv[1]
rng = random.Random(2)
entries = [(f"com/example/game/p{n // 100:02d}/C{n:04d}.class", rng.randbytes(15 * 1024 + rng.randint(0, 2048)))
           for n in range(2000)]
for version in (1, 2):
    with zipfile.ZipFile(f"{site}/jar-{version}.jar", "w", zipfile.ZIP_DEFLATED) as jar:
        for index, (name, data) in enumerate(entries):
            if version == 2 and index == 1000:
                data = rng.randbytes(len(data))
            jar.writestr(zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0)), data, zipfile.ZIP_DEFLATED)
PY
make_cache_zip "$work/site/cache-1.zip"
[ -f "$work/site/cache-2.zip" ] || python3 - "$work/site" <<'PY'
import random, sys, zipfile
site = sys.argv[1]
rng = random.Random(3)
with zipfile.ZipFile(f"{site}/cache-1.zip") as old:
    entries = [(info, old.read(info)) for info in old.infolist()]
changed = set(rng.sample(range(len(entries)), len(entries) // 20))
with zipfile.ZipFile(f"{site}/cache-2.zip", "w", zipfile.ZIP_DEFLATED) as new:
    for index, (info, data) in enumerate(entries):
        new.writestr(info, data[::-1] + b"." if index in changed else data)
PY
# The jar pair again as a build that stamps each entry with its day writes it.
[ -f "$work/site/stamp-2.jar" ] || python3 - "$work/site" <<'PY'
import sys, zipfile
site = sys.argv[1]
for version in (1, 2):
    with zipfile.ZipFile(f"{site}/jar-{version}.jar") as jar, \
         zipfile.ZipFile(f"{site}/stamp-{version}.jar", "w", zipfile.ZIP_DEFLATED) as stamped:
        for info in jar.infolist():
            stamped.writestr(zipfile.ZipInfo(info.filename, (2024, 1, version, 12, 0, 0)), jar.read(info),
                             zipfile.ZIP_DEFLATED)
PY
# The new jar with the directory the publisher's tool writes beside it.
mkdir -p "$work/site/pub"
if [ ! -f "$work/site/pub/jar-2.jar.zipdir.gz" ]; then
  cp "$work/site/jar-2.jar" "$work/site/pub/jar-2.jar"
  "$build/tools/brenvolt-manifest" --jar "$work/site/pub/jar-2.jar" --jar-url https://127.0.0.1/pub/jar-2.jar \
    --version 2 --output "$work/site/pub/version.json" >/dev/null
fi
"$source_dir/tests/support/make_test_ca.sh" "$work/ca"

read -r https_port < <(free_ports 1)
start_nginx "$work" "$work/site" "    listen 127.0.0.1:$https_port ssl;
    access_log $work/access.log;
    limit_rate 8m;
    location /noranges/ { alias $work/site/; max_ranges 0; }"
trap 'kill $nginx_pid 2>/dev/null; wait $nginx_pid 2>/dev/null; rm -rf "$work/x"' EXIT
export SSL_CERT_FILE=$work/ca/ca.pem
wait_for_url "https://127.0.0.1:$https_port/jar-1.jar" --cacert "$SSL_CERT_FILE" -r 0-0
: >"$work/access.log"

# run NAME COMMAND...: one timed run; appends "NAME MICROSECONDS RSS_KIB BYTES REQUESTS".
run() {
  local name=$1
  shift
  rm -f "$work/x/"*
  : >"$work/access.log"
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f "%M" -o "$work/rss" "$@" >/dev/null
  end=$(date +%s%N)
  sleep 0.2 # nginx writes its log line after the response
  local traffic
  traffic=$(awk '{ bytes += $10; requests++ } END { print bytes + 0, requests + 0 }' "$work/access.log")
  echo "$name $(((end - start) / 1000)) $(cat "$work/rss") $traffic" >>"$work/results"
}

case_run() { # NEW PREVIOUS delta|full: NEW as served (noranges/ is the site folder again), PREVIOUS in it
  local url=https://127.0.0.1:$https_port/$1 digest
  digest=$(sha256sum "$work/site/${1#noranges/}" | cut -d' ' -f1)
  case $3 in
  delta) run delta "$ours" rebuild "$url" "$work/site/$2" "$work/x/new" "$digest" ;;
  full) run full "$ours" full "$url" "$work/x/new" "$digest" ;;
  esac
}

rows=(
  "jar-2.jar|jar-1.jar|delta: 30 MiB jar, 1 of 2000 entries changed, 8 MiB/s"
  "cache-2.zip|cache-1.zip|delta: 59 MiB cache, 5 % of its entries changed, 8 MiB/s"
  "stamp-2.jar|stamp-1.jar|delta: 30 MiB jar, every entry re-stamped, 1 changed, 8 MiB/s"
  "noranges/jar-2.jar|jar-1.jar|delta: 30 MiB jar from a server without ranges, 8 MiB/s"
  "pub/jar-2.jar|jar-1.jar|delta: 30 MiB jar, its directory published beside it, 8 MiB/s"
)
for row in "${rows[@]}"; do
  IFS='|' read -r next previous label <<<"$row"
  echo "$label, $rounds rounds"
  : >"$work/results"
  for ((round = 0; round < rounds; round++)); do
    if ((round % 2 == 0)); then
      case_run "$next" "$previous" delta; case_run "$next" "$previous" full
    else
      case_run "$next" "$previous" full; case_run "$next" "$previous" delta
    fi
  done
  python3 - "$work/results" "$(stat -c %s "$work/site/${next#noranges/}")" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1])]
size = int(sys.argv[2])
for name in ("delta", "full"):
    mine = [row for row in rows if row[0] == name]
    print(f"  {name:5s} median {statistics.median(int(r[1]) for r in mine) / 1000:8.1f} ms"
          f"  fetched {int(mine[-1][3]):>9d} bytes ({int(mine[-1][3]) / size:6.1%} of the file)"
          f" in {mine[-1][4]} requests"
          f"  peak RSS {max(int(r[2]) for r in mine) / 1024:5.1f} MiB  ({len(mine)} runs)")
PY
  summarize "$label" delta full
done
