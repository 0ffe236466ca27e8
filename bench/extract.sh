#!/bin/bash
# Extraction speed and memory against the tools a user would pick instead:
#   unzip of a game-cache-like zip   vs  bsdtar -xf, Info-ZIP unzip -q -o
#   untarGz of a jlink runtime .tgz  vs  bsdtar -xzf, tar -xzf
# Usage: bench/extract.sh [BUILD_FOLDER] [ROUNDS]
# The tools alternate within each round (the starting tool rotates), every
# run extracts into a fresh folder, and the archives stay in the page cache.
# Prints median wall time, the ratio to bsdtar and the peak RSS of each.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/lib.sh
source "$source_dir/bench/lib.sh"
build=${1:-$source_dir/build-bench}
rounds=${2:-9}
work=$source_dir/bench/out/extract
mkdir -p "$work"

build_target "$build" extract_bench
ours=$build/bench/extract_bench

make_cache_zip "$work/cache.zip"

# A Java runtime image as the runtime download would hold it.
if [ ! -f "$work/runtime.tar.gz" ]; then
  rm -rf "$work/rt"
  jlink --add-modules java.base,java.desktop --output "$work/rt" --no-header-files --no-man-pages
  tar -czf "$work/runtime.tar.gz" -C "$work" rt
  rm -rf "$work/rt"
fi

# run NAME COMMAND...: one timed run into a fresh $work/x; appends
# "NAME SECONDS RSS_KIB" to $work/results.
run() {
  local name=$1
  shift
  rm -rf "$work/x" && mkdir -p "$work/x"
  sync
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f "%M" -o "$work/rss" "$@" >/dev/null
  end=$(date +%s%N)
  echo "$name $(( (end - start) / 1000 )) $(cat "$work/rss")" >>"$work/results"
}

zip_tools=(unzip bsdtar infozip)
zip_run() {
  case $1 in
  unzip) run "$1" "$ours" zip "$work/cache.zip" "$work/x/Cache" ;;
  bsdtar) run "$1" bsdtar -xf "$work/cache.zip" -C "$work/x" ;;
  infozip) run "$1" unzip -q -o "$work/cache.zip" -d "$work/x" ;;
  esac
}
tar_tools=(untarGz bsdtar tar)
tar_run() {
  case $1 in
  untarGz) run "$1" "$ours" tar "$work/runtime.tar.gz" "$work/x/runtime" ;;
  bsdtar) run "$1" bsdtar -xzf "$work/runtime.tar.gz" -C "$work/x" ;;
  tar) run "$1" tar -xzf "$work/runtime.tar.gz" -C "$work/x" ;;
  esac
}

report() {
  python3 - "$work/results" "$1" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1])]
times, rss = {}, {}
for name, micros, kib in rows:
    times.setdefault(name, []).append(int(micros) / 1e6)
    rss[name] = max(rss.get(name, 0), int(kib))
base = statistics.median(times["bsdtar"])
for name in times:
    median = statistics.median(times[name])
    print(f"  {name:8s} median {median * 1000:7.1f} ms  ratio to bsdtar {median / base:4.2f}x"
          f"  peak RSS {rss[name] / 1024:6.1f} MiB  ({len(times[name])} runs)")
PY
}

for kind in zip tar; do
  wanted $kind || continue
  : >"$work/results"
  if [ $kind = zip ]; then
    tools=("${zip_tools[@]}")
    echo "unzip: $(du -h "$work/cache.zip" | cut -f1) game cache zip, $rounds rounds"
  else
    tools=("${tar_tools[@]}")
    echo "untarGz: $(du -h "$work/runtime.tar.gz" | cut -f1) jlink runtime (java.base, java.desktop), $rounds rounds"
  fi
  # One warm-up round, not counted.
  for tool in "${tools[@]}"; do ${kind}_run "$tool"; done
  : >"$work/results"
  for ((round = 0; round < rounds; round++)); do
    for ((i = 0; i < ${#tools[@]}; i++)); do
      ${kind}_run "${tools[(round + i) % ${#tools[@]}]}"
    done
  done
  report $kind
  if [ $kind = zip ]; then
    summarize "unzip of the game-cache-like zip vs bsdtar -xf" unzip bsdtar
  else
    summarize "untarGz of a jlink runtime vs bsdtar -xzf" untarGz bsdtar
  fi
done
rm -rf "$work/x"
