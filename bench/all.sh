#!/bin/bash
# Every benchmark in one run, then one table: each row the launcher's median
# against the tool a player would use instead (the tools alternate with ours
# within each round), their ratio and the peak RSS of each.
#   bench/all.sh [--quick] [BUILD_FOLDER]
# --quick runs 3 rounds of everything (the whole table in a few minutes once
# the inputs exist); the default is the scripts' own round counts. The rows
# marked "no SHA instructions" run again with OPENSSL_ia32cap masking the SHA
# extension, for the launcher and the tools alike. The machine's load is
# printed with the table: on a shared machine, read the ratios, not the
# milliseconds.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
rounds=()
if [ "${1:-}" = --quick ]; then
  rounds=(3)
  shift
fi
build=${1:-$source_dir/build-bench}
summary=$source_dir/bench/out/summary.tsv
mkdir -p "$source_dir/bench/out"
: >"$summary"
export BENCH_SUMMARY=$summary
started=$(date +%s)
load_before=$(uptime)

# Bit 64+29 of the capability vector is the SHA extension.
no_sha=":~0x20000000"
run_script() { # SCRIPT SECTIONS [ENVIRONMENT...]
  local script=$1 sections=$2
  shift 2
  env BENCH_SECTIONS="$sections" "$@" "$source_dir/bench/$script" "$build" "${rounds[@]}"
}
run_script launch.sh "uptodate firstrun runtime rss start"
run_script launch.sh uptodate OPENSSL_ia32cap="$no_sha" BENCH_LABEL_SUFFIX=", no SHA instructions"
run_script download.sh "http https digest rss"
run_script download.sh "https digest" OPENSSL_ia32cap="$no_sha" BENCH_LABEL_SUFFIX=", no SHA instructions"
run_script extract.sh "zip tar"
run_script delta.sh ""

echo
echo "Summary ($(($(date +%s) - started)) s; load before: ${load_before##*load}; after: $(uptime | sed 's/.*load//'))"
python3 - "$summary" <<'PY'
import sys
rows = [line.rstrip("\n").split("\t") for line in open(sys.argv[1]) if line.strip()]
width = max(len(row[0]) for row in rows)
print(f"{'work':{width}s}  {'ours ms':>9s}  {'tool ms':>9s}  {'ratio':>6s}  {'RSS ours':>8s}  {'RSS tool':>8s}  runs")
for label, ours, tool, ratio, rss_ours, rss_tool, runs in rows:
    ratio = ratio + "x" if ratio != "-" else ratio
    print(f"{label:{width}s}  {ours:>9s}  {tool:>9s}  {ratio:>6s}  {rss_ours:>8s}  {rss_tool:>8s}  {runs:>4s}")
PY
