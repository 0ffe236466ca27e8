#!/bin/bash
# Verified-download and digest speed and memory against the tools a user
# would pick instead:
#   downloadAndVerify of 64 MiB (HTTP and HTTPS, nginx on loopback)
#       vs  curl -s -o,  and  curl -s -o ... && sha256sum
#   fileSHA256 of 30 MiB  vs  openssl dgst -sha256
#   peak RSS of downloadAndVerify for 8 MiB and 256 MiB over HTTPS
# Usage: bench/download.sh [BUILD_FOLDER] [ROUNDS]
# The tools alternate within each round (the starting tool rotates); the
# files are incompressible and stay in the page cache. Prints median wall
# time, ratios and the peak RSS of each, as whole processes.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/lib.sh
source "$source_dir/bench/lib.sh"
build=${1:-$source_dir/build-bench}
rounds=${2:-9}
work=$source_dir/bench/out/download
mkdir -p "$work/site" "$work/x"

build_target "$build" download_bench
ours=$build/bench/download_bench

for size in 8 30 64 256; do
  [ -f "$work/site/$size.bin" ] || head -c $((size * 1024 * 1024)) /dev/urandom >"$work/site/$size.bin"
done
digest64=$(sha256sum "$work/site/64.bin" | cut -d' ' -f1)
"$source_dir/tests/support/make_test_ca.sh" "$work/ca"

# nginx on two free loopback ports, stopped when the script ends.
read -r https_port http_port < <(free_ports 2)
start_nginx "$work" "$work/site" "    listen 127.0.0.1:$https_port ssl;
    listen 127.0.0.1:$http_port;"
trap 'kill $nginx_pid 2>/dev/null; wait $nginx_pid 2>/dev/null; rm -rf "$work/x"' EXIT
wait_for_url "http://127.0.0.1:$http_port/8.bin"
export SSL_CERT_FILE=$work/ca/ca.pem

# run NAME COMMAND...: one timed run; appends "NAME MICROSECONDS RSS_KIB".
run() {
  local name=$1
  shift
  rm -f "$work/x/"*
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f "%M" -o "$work/rss" "$@" >/dev/null
  end=$(date +%s%N)
  echo "$name $(( (end - start) / 1000 )) $(cat "$work/rss")" >>"$work/results"
}

download_run() { # TOOL SCHEME PORT
  local url=$2://127.0.0.1:$3/64.bin
  case $1 in
  ours) run ours "$ours" get "$url" "$work/x/64.bin" "$digest64" ;;
  curl) run curl curl -s --cacert "$SSL_CERT_FILE" -o "$work/x/64.bin" "$url" ;;
  curl+sha256sum) run curl+sha256sum bash -c \
    'curl -s --cacert "$SSL_CERT_FILE" -o "$1" "$2" && sha256sum "$1"' - "$work/x/64.bin" "$url" ;;
  esac
}

digest_run() {
  case $1 in
  ours) run ours "$ours" digest "$work/site/30.bin" ;;
  openssl) run openssl openssl dgst -sha256 "$work/site/30.bin" ;;
  esac
}

report() { # BASE
  python3 - "$work/results" "$1" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1])]
times, rss = {}, {}
for name, micros, kib in rows:
    times.setdefault(name, []).append(int(micros) / 1e6)
    rss[name] = max(rss.get(name, 0), int(kib))
medians = {name: statistics.median(values) for name, values in times.items()}
for name, median in medians.items():
    ratios = "  ".join(f"{median / medians[other]:4.2f}x {other}" for other in medians if other != name)
    print(f"  {name:15s} median {median * 1000:7.1f} ms  peak RSS {rss[name] / 1024:5.1f} MiB"
          f"  ({len(times[name])} runs)  vs {ratios}")
PY
}

for scheme in http https; do
  wanted $scheme || continue
  port=$http_port
  [ $scheme = https ] && port=$https_port
  tools=(ours curl curl+sha256sum)
  echo "download + verify, 64 MiB over $scheme, $rounds rounds"
  : >"$work/results"
  for tool in "${tools[@]}"; do download_run "$tool" $scheme $port; done # warm-up
  : >"$work/results"
  for ((round = 0; round < rounds; round++)); do
    for ((i = 0; i < ${#tools[@]}; i++)); do
      download_run "${tools[(round + i) % ${#tools[@]}]}" $scheme $port
    done
  done
  report curl
  summarize "downloadAndVerify 64 MiB, $scheme on loopback${BENCH_LABEL_SUFFIX:-}" ours curl
done

if wanted digest; then
echo "file digest, 30 MiB, $rounds rounds"
tools=(ours openssl)
: >"$work/results"
for tool in "${tools[@]}"; do digest_run "$tool"; done # warm-up
: >"$work/results"
for ((round = 0; round < rounds; round++)); do
  for ((i = 0; i < ${#tools[@]}; i++)); do digest_run "${tools[(round + i) % ${#tools[@]}]}"; done
done
report openssl
summarize "fileSHA256 30 MiB as a process${BENCH_LABEL_SUFFIX:-}" ours openssl
fi

wanted rss || exit 0
echo "peak RSS of downloadAndVerify over https by file size"
: >"$work/results"
for size in 8 256; do
  run "ours-$size-MiB" "$ours" get "https://127.0.0.1:$https_port/$size.bin" "$work/x/$size.bin"
done
report "ours-8-MiB"
summarize "peak RSS downloadAndVerify 8 MiB vs 256 MiB (https)" ours-8-MiB ours-256-MiB
