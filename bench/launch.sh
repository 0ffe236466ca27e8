#!/bin/bash
# Whole-launch speed and memory: the launcher as one process against the
# command-line tools doing the same work, with nginx serving HTTPS on
# loopback (test CA trusted through SSL_CERT_FILE / --cacert).
#
# 1. Up-to-date launch.
#    ours:  the launcher with the 30 MiB client jar and the game cache already
#           installed: it fetches version.json, hashes the jar (equal), finds
#           the cache current, finds java at a fixed path and runs it (a
#           stand-in that exits at once).
#    tools: curl of version.json, then openssl dgst -sha256 of the jar.
#    Bar: ours <= 1.2x tools.
# 2. Whole first run, a fresh HOME every round.
#    ours:  the launcher fetches version.json, downloads and verifies the
#           30 MiB jar (and hashes it again after the download), downloads
#           and verifies the ~60 MiB game cache zip, unzips it, removes it,
#           records its digest, then runs the java stand-in; two desktop
#           notifications go to the osascript stand-in on the way.
#    tools: curl (version.json and the jar, one connection), curl (the cache
#           zip), sha256sum of each, bsdtar -xf of the zip, rm of the zip.
#    Bar: ours <= 1.0x tools; the launcher's peak RSS under 16 MiB.
# 3. Java runtime installation, a fresh HOME every round with no Java
#    anywhere (no fixed paths, java_home tool and registered runtimes absent,
#    PATH holding only the osascript stand-in, which answers
#    "Install Java 17"). The manifest address is a closed loopback port, so
#    the launcher's update check costs one refused connection and it falls
#    back to the tiny demo client jar placed in HOME before the round.
#    ours:  the launcher asks osascript (the dialog; three notifications
#           follow through the same stand-in), downloads the runtime URL
#           through its 307 -> 302 chain, hashes it on the way, fetches the
#           digest beside the asset address and compares, unpacks the tar.gz
#           into jre/, removes the archive, finds bin/java and then RUNS THE
#           GAME: the installed java on the demo jar (a whole JVM start).
#    tools: curl -L of the runtime URL plus the .sha256.txt (one connection),
#           sha256sum -c, bsdtar -xzf into jre/, rm of the archive.
#    tools+game: tools, then the same java command line the launcher runs.
#    game:  that java command alone on an already installed runtime, to show
#           what the game run costs by itself (nothing is subtracted: the
#           report prints ours - game beside the ratios).
#    Bar: ours <= 1.0x tools+game (the same work); ours' own peak RSS under
#    16 MiB. /usr/bin/time counts the JVM child in the launcher's peak RSS,
#    so the launcher's own high-water mark (VmHWM) is sampled from /proc
#    while it waits for the game.
#
# Usage: bench/launch.sh [BUILD_FOLDER] [ROUNDS]
# The tools alternate within each round (the starting one rotates), there is
# one uncounted warm-up round, every run starts after sync with its inputs in
# the page cache. Prints median wall time, ratios, median CPU time (user +
# system, children included; steadier than wall time on a busy machine) and
# peak RSS of each.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/lib.sh
source "$source_dir/bench/lib.sh"
build=${1:-$source_dir/build-bench-launch}
rounds=${2:-7}
work=$source_dir/bench/out/launch
site=$work/site
mkdir -p "$site/assets" "$site/storage" "$work/bin" "$work/java-standin"
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

build_target "$build" launch_bench
launcher=$build/tests/support/brenvolt-test-launcher
writer=$build/tools/brenvolt-manifest

# --- The release: client jar, game cache, runtime, the tiny demo game. ------
[ -f "$site/client.jar" ] || head -c $((30 * 1024 * 1024)) /dev/urandom >"$site/client.jar"
make_cache_zip "$site/cache.zip"
asset=OpenJDK17U-jre_x64_mac_hotspot_bench.tar.gz
if [ ! -f "$site/storage/$asset" ]; then
  rm -rf "$work/rt"
  jlink --add-modules java.base,java.desktop --strip-debug --no-header-files --no-man-pages \
    --output "$work/rt/jdk-17-jre"
  tar -czf "$site/storage/$asset" -C "$work/rt" jdk-17-jre
  rm -rf "$work/rt"
fi
(cd "$site/storage" && sha256sum "$asset") >"$site/assets/$asset.sha256.txt"
if [ ! -f "$work/demo.jar" ]; then
  rm -rf "$work/classes"
  javac -d "$work/classes" "$source_dir/demo/game/BrenvoltDemo.java"
  jar --create --file "$work/demo.jar" --main-class BrenvoltDemo -C "$work/classes" .
fi
# An installed runtime for the "game" contestant.
if [ ! -x "$work/installed/jre/jdk-17-jre/bin/java" ]; then
  rm -rf "$work/installed" && mkdir -p "$work/installed/jre"
  bsdtar -xzf "$site/storage/$asset" -C "$work/installed/jre"
  cp "$work/demo.jar" "$work/installed/Brenvolt-Client.jar"
fi

ln -sf "$source_dir/tests/support/standins/osascript" "$work/bin/osascript"
printf '#!/bin/sh\nexit 0\n' >"$work/java-standin/java"
chmod 755 "$work/java-standin/java"
export OSASCRIPT_BUTTON="Install Java 17"
"$source_dir/tests/support/make_test_ca.sh" "$work/ca"
ca=$work/ca/ca.pem

# --- nginx on a free loopback port, stopped when the script ends. -----------
read -r port closed_port < <(free_ports 2)
base=https://127.0.0.1:$port
runtime_path=/v3/binary/latest/17/ga/mac/x64/jre/hotspot/normal/eclipse
start_nginx "$work" "$site" "    listen 127.0.0.1:$port ssl;
    location = $runtime_path { return 307 $base/assets/$asset; }
    location = /assets/$asset { return 302 $base/storage/$asset?signature=bench; }"
trap 'kill $nginx_pid 2>/dev/null; wait $nginx_pid 2>/dev/null; rm -rf "$work/x"' EXIT
wait_for_url "$base/client.jar" --cacert "$ca"

"$writer" --name Brenvolt --version 1.0.0 --jar "$site/client.jar" --jar-url "$base/client.jar" \
  --cache "$site/cache.zip" --cache-url "$base/cache.zip" --output "$site/version.json" >/dev/null
cache_digest=$(sha256sum "$site/cache.zip" | cut -d' ' -f1)

# The up-to-date install: jar and cache in place, the cache digest recorded.
current=$work/current
rm -rf "$current" && mkdir -p "$current/Brenvolt/Cache"
cp "$site/client.jar" "$current/Brenvolt/Brenvolt-Client.jar"
: >"$current/Brenvolt/Cache/main_file_cache.dat"
printf '%s' "$cache_digest" >"$current/Brenvolt/cache.sha256"

x=$work/x # HOME of the fresh runs, and the tools' folder
java_args=(-Xmx1024m -Xss2m -XX:+DisableAttachMechanism --add-opens=java.desktop/sun.awt=ALL-UNNAMED -jar)

# launch HOME JAVA_FIXED_PATHS MANIFEST_URL: sets launch_command to the
# launcher with a player's environment and the bench's seams.
# OPENSSL_ia32cap passes through, so a CPU without SHA instructions can be
# simulated for the launcher as for the tools.
launch() {
  launch_command=(env -i ${OPENSSL_ia32cap+OPENSSL_ia32cap="$OPENSSL_ia32cap"} HOME="$1" PATH="$work/bin" \
    SSL_CERT_FILE="$ca" OSASCRIPT_BUTTON="$OSASCRIPT_BUTTON" \
    BRENVOLT_TEST_FIXED_PATHS="$2" BRENVOLT_TEST_MANIFEST_URL="$3" \
    BRENVOLT_TEST_RUNTIME_URL="$base$runtime_path" "$launcher")
}

# prepare KIND: the untimed set-up of a fresh run.
prepare() {
  rm -rf "$x"
  mkdir -p "$x"
  if [ "$1" = runtime ]; then
    mkdir -p "$x/Brenvolt"
    cp "$work/demo.jar" "$x/Brenvolt/Brenvolt-Client.jar"
  fi
  sync
}

# run NAME COMMAND...: one timed run; appends "NAME MICROSECONDS RSS_KIB
# USER_SECONDS SYSTEM_SECONDS" (CPU time of the process and its children).
# The launcher's runs must end with status 0 and the tools' too.
run() {
  local name=$1
  shift
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f "%M %U %S" -o "$work/rss" "$@" >"$work/last.log" 2>&1 ||
    { echo "launch.sh: $name failed:" >&2; cat "$work/last.log" >&2; exit 1; }
  end=$(date +%s%N)
  echo "$name $(((end - start) / 1000)) $(tail -n 1 "$work/rss")" >>"$work/results"
}

# expect TEXT: the last run printed TEXT, so it did the work being measured.
expect() {
  grep -qF -- "$1" "$work/last.log" || { echo "launch.sh: expected \"$1\" in:" >&2; cat "$work/last.log" >&2; exit 1; }
}

uptodate_run() {
  case $1 in
  ours)
    launch "$current" "$work/java-standin/java" "$base/version.json"
    run ours "${launch_command[@]}"
    expect "Brenvolt Client v1.0.0 is up to date."
    ;;
  tools) run tools sh -c 'curl -sSf --cacert "$1" -o "$2/version.json" "$3" && openssl dgst -sha256 "$4"' \
    - "$ca" "$x" "$base/version.json" "$current/Brenvolt/Brenvolt-Client.jar" ;;
  esac
}

firstrun_run() {
  prepare fresh
  case $1 in
  ours)
    launch "$x" "$work/java-standin/java" "$base/version.json"
    run ours "${launch_command[@]}"
    expect "Game cache ready!"
    ;;
  tools) run tools sh -c 'cd "$1" && mkdir -p Cache &&
    curl -sSf --cacert "$2" -o version.json "$3/version.json" -o client.jar "$3/client.jar" &&
    curl -sSf --cacert "$2" -o cache.zip "$3/cache.zip" &&
    sha256sum client.jar cache.zip && bsdtar -xf cache.zip -C Cache && rm cache.zip' - "$x" "$ca" "$base" ;;
  esac
}

# The tools' side of the runtime installation, then optionally the game.
runtime_tools='cd "$1" && mkdir -p Brenvolt/jre && cd Brenvolt &&
  curl -sSfL --cacert "$2" -o "$4" "$3" -o "$4.sha256.txt" "$5.sha256.txt" &&
  sha256sum -c --quiet "$4.sha256.txt" && bsdtar -xzf "$4" -C jre && rm "$4" "$4.sha256.txt"'
runtime_run() {
  case $1 in
  ours)
    prepare runtime
    launch "$x" "" "https://127.0.0.1:$closed_port/version.json"
    run ours "${launch_command[@]}"
    expect "Java 17 installed successfully!"
    grep -qF "Brenvolt demo game running" "$x/Brenvolt/client.log" || { echo "launch.sh: the game did not run" >&2; exit 1; }
    ;;
  tools)
    prepare runtime
    run tools sh -c "$runtime_tools" - "$x" "$ca" "$base$runtime_path" "$asset" "$base/assets/$asset"
    ;;
  tools+game)
    prepare runtime
    run tools+game sh -c "$runtime_tools"' && shift 5 && exec "$PWD/jre/jdk-17-jre/bin/java" "$@"' \
      - "$x" "$ca" "$base$runtime_path" "$asset" "$base/assets/$asset" "${java_args[@]}" Brenvolt-Client.jar
    ;;
  game)
    sync
    run game sh -c 'cd "$1" && shift && exec "$@"' - "$work/installed" \
      "$work/installed/jre/jdk-17-jre/bin/java" "${java_args[@]}" Brenvolt-Client.jar
    ;;
  esac
}

report() { # BASE
  python3 - "$work/results" "$1" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1])]
times, cpu, rss = {}, {}, {}
for name, micros, kib, user, system in rows:
    times.setdefault(name, []).append(int(micros) / 1e6)
    cpu.setdefault(name, []).append(float(user) + float(system))
    rss[name] = max(rss.get(name, 0), int(kib))
medians = {name: statistics.median(values) for name, values in times.items()}
for name, median in medians.items():
    ratios = "  ".join(f"{median / medians[other]:4.2f}x {other}" for other in medians if other != name)
    print(f"  {name:10s} median {median * 1000:7.1f} ms  (CPU {statistics.median(cpu[name]) * 1000:6.0f} ms)"
          f"  peak RSS {rss[name] / 1024:5.1f} MiB  ({len(times[name])} runs)  vs {ratios}")
if "game" in medians:
    net = medians["ours"] - medians["game"]
    print(f"  ours - game {net * 1000:7.1f} ms  = {net / medians['tools']:4.2f}x tools")
PY
}

# bench KIND TOOLS...: a warm-up round, then ROUNDS alternating rounds.
bench() {
  local kind=$1
  shift
  local tools=("$@")
  for tool in "${tools[@]}"; do ${kind}_run "$tool"; done
  : >"$work/results"
  for ((round = 0; round < rounds; round++)); do
    for ((i = 0; i < ${#tools[@]}; i++)); do ${kind}_run "${tools[(round + i) % ${#tools[@]}]}"; done
  done
  report tools
}

# own_peak_rss COMMAND...: the launcher's own VmHWM, sampled from /proc
# until it ends (it waits for the game a good while, so the last sample
# holds its high-water mark); children are not counted.
own_peak_rss() { # STAGE COMMAND...
  python3 - "$@" <<'PY'
import os, subprocess, sys, time
stage = sys.argv[1]
process = subprocess.Popen(sys.argv[2:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
peak = 0
while process.poll() is None:
    try:
        for line in open(f"/proc/{process.pid}/status"):
            if line.startswith("VmHWM:"):
                peak = max(peak, int(line.split()[1]))
    except OSError:
        pass
    time.sleep(0.002)
print(f"  launcher's own peak RSS (VmHWM) {peak / 1024:5.1f} MiB, exit status {process.returncode}")
if os.environ.get("BENCH_SUMMARY"):
    with open(os.environ["BENCH_SUMMARY"], "a") as summary:
        print(f"launcher's own peak RSS (VmHWM), {stage}\t-\t-\t-\t{peak / 1024:.1f}\t-\t1", file=summary)
PY
}

# start_to_first_request ROUNDS COMMAND...: the time from starting a process
# to its first connection on a loopback listener, for the launcher (COMMAND,
# with PORT in its manifest address) and for curl, alternating; the listener
# closes each connection at once, so the launcher goes on offline.
start_to_first_request() {
  python3 - "$@" <<'PY'
import os, socket, statistics, subprocess, sys, time
rounds = int(sys.argv[1])
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(8)
port = listener.getsockname()[1]
commands = {
    "ours": [arg.replace("PORT", str(port)) for arg in sys.argv[2:]],
    "curl": ["curl", "-s", f"http://127.0.0.1:{port}/version.json"],
}
times = {name: [] for name in commands}
for round in range(rounds + 1):
    order = list(commands) if round % 2 == 0 else list(reversed(commands))
    for name in order:
        start = time.monotonic()
        process = subprocess.Popen(commands[name], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        connection, _ = listener.accept()
        elapsed = time.monotonic() - start
        connection.close()
        process.wait()
        if round > 0:  # the first round warms up
            times[name].append(elapsed)
ours, curl = statistics.median(times["ours"]), statistics.median(times["curl"])
print(f"  ours median {ours * 1000:6.2f} ms  curl median {curl * 1000:6.2f} ms  ({ours / curl:4.2f}x curl)")
if os.environ.get("BENCH_SUMMARY"):
    with open(os.environ["BENCH_SUMMARY"], "a") as summary:
        print(f"process start to the first request vs curl\t{ours * 1000:.2f}\t{curl * 1000:.2f}\t"
              f"{ours / curl:.2f}\t-\t-\t{rounds}", file=summary)
PY
}

if wanted uptodate; then
  echo "1. up-to-date launch: manifest over HTTPS, 30 MiB jar hashed, java stand-in; $rounds rounds"
  mkdir -p "$x"
  bench uptodate ours tools
  summarize "up-to-date launch vs curl + openssl dgst${BENCH_LABEL_SUFFIX:-}" ours tools
fi
if wanted firstrun; then
  echo "2. first run: manifest, 30 MiB jar and $(du -m "$site/cache.zip" | cut -f1) MiB cache zip over HTTPS," \
    "verified, unzipped; $rounds rounds"
  bench firstrun ours tools
  summarize "first run vs curl x2 + sha256sum x2 + bsdtar${BENCH_LABEL_SUFFIX:-}" ours tools
fi
if wanted runtime; then
  echo "3. Java runtime installation: $(du -m "$site/storage/$asset" | cut -f1) MiB jlink runtime" \
    "(java.base, java.desktop) via 307 -> 302, digest checked, unpacked, game run; $rounds rounds"
  bench runtime ours tools tools+game game
  summarize "runtime installation without the game start (ours - game; RSS with the JVM) vs curl + sha256sum -c + bsdtar" \
    ours tools game
fi
if wanted rss; then
  prepare runtime
  launch "$x" "" "https://127.0.0.1:$closed_port/version.json"
  own_peak_rss "runtime installation" "${launch_command[@]}"
  prepare fresh
  launch "$x" "$work/java-standin/java" "$base/version.json"
  own_peak_rss "first run" "${launch_command[@]}"
  echo "  (the second line: the launcher's own peak in a first run, for comparison)"
fi
if wanted start; then
  echo "4. process start to the first request, launcher vs curl; $((rounds * 5)) rounds"
  prepare runtime
  launch "$x" "$work/java-standin/java" "http://127.0.0.1:PORT/version.json"
  start_to_first_request $((rounds * 5)) "${launch_command[@]}"
fi
