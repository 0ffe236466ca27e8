# Shared pieces of the benchmark scripts; sourced, not run.

# Prints N free loopback ports on one line.
free_ports() {
  python3 -c '
import socket, sys
socks = [socket.socket() for _ in range(int(sys.argv[1]))]
for s in socks: s.bind(("127.0.0.1", 0))
print(*[s.getsockname()[1] for s in socks])' "$1"
}

# nginx's "user root;" line, needed when the benchmark runs as root.
nginx_user_line() {
  if [ "$(id -u)" = 0 ]; then echo "user root;"; fi
}

# Writes a game-cache-like zip at PATH (unless it exists): one ~55 MiB
# incompressible data file, its five index files and 2000 small
# compressible files in folders.
make_cache_zip() {
  [ -f "$1" ] && return 0
  python3 - "$1" <<'PY'
import os, random, sys, zipfile
rng = random.Random(1)
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as archive:
    archive.writestr("main_file_cache.dat", os.urandom(55 * 1024 * 1024))
    for index in range(5):
        archive.writestr(f"main_file_cache.idx{index}", os.urandom(6 * 1024 * rng.randint(10, 60)))
    words = [f"w{n}" for n in range(500)]
    for item in range(2000):
        text = " ".join(rng.choice(words) for _ in range(rng.randint(100, 1500)))
        archive.writestr(f"data/{item % 40:02d}/{item // 40:02d}/{item:04d}.def", text.encode())
PY
}

# Configures BUILD as a Release build when it isn't one yet, then builds TARGET.
build_target() {
  if [ ! -f "$1/CMakeCache.txt" ]; then
    cmake -S "$source_dir" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  cmake --build "$1" --target "$2" >/dev/null
}

# Starts nginx serving ROOT with the test certificates in WORK/ca; SERVER
# holds the listen lines and any locations of the server block. Sets
# nginx_pid; the caller stops it.
start_nginx() { # WORK ROOT SERVER
  cat >"$1/nginx.conf" <<CONF
$(nginx_user_line)
worker_processes 1;
pid $1/nginx.pid;
error_log $1/error.log warn;
events { worker_connections 64; }
http {
  access_log off;
  sendfile on;
  default_type application/octet-stream;
  server {
    ssl_certificate $1/ca/server.pem;
    ssl_certificate_key $1/ca/server.key;
    ssl_protocols TLSv1.2 TLSv1.3;
    root $2;
$3
  }
}
CONF
  nginx -p "$1" -e "$1/error.log" -c "$1/nginx.conf" -g 'daemon off;' &
  nginx_pid=$!
}

# Waits up to five seconds until curl (with ARGS) can fetch URL.
wait_for_url() { # URL [CURL_ARGS...]
  local url=$1
  shift
  for _ in $(seq 100); do
    curl -s "$@" -o /dev/null "$url" && return 0
    sleep 0.05
  done
  return 1
}

# summarize LABEL OURS BASE [SUBTRACT]: when BENCH_SUMMARY names a file,
# appends one row of the summary table to it from $work/results: the
# medians of OURS and BASE, their ratio and the peak RSS of each. With
# SUBTRACT, that contestant's median is taken from OURS first (the game run
# that the launcher makes after an installation).
summarize() {
  [ -n "${BENCH_SUMMARY:-}" ] || return 0
  python3 - "$work/results" "$@" >>"$BENCH_SUMMARY" <<'PY'
import statistics, sys
results, label, ours, base = sys.argv[1:5]
subtract = sys.argv[5] if len(sys.argv) > 5 else None
times, rss = {}, {}
for line in open(results):
    fields = line.split()
    times.setdefault(fields[0], []).append(int(fields[1]) / 1e6)
    rss[fields[0]] = max(rss.get(fields[0], 0), int(fields[2]))
mine = statistics.median(times[ours])
if subtract:
    mine -= statistics.median(times[subtract])
theirs = statistics.median(times[base])
print(f"{label}\t{mine * 1000:.1f}\t{theirs * 1000:.1f}\t{mine / theirs:.2f}\t{rss[ours] / 1024:.1f}\t"
      f"{rss[base] / 1024:.1f}\t{len(times[ours])}")
PY
}

# wanted SECTION: true unless BENCH_SECTIONS lists sections and SECTION is
# not among them.
wanted() {
  [ -z "${BENCH_SECTIONS:-}" ] || [[ " $BENCH_SECTIONS " == *" $1 "* ]]
}
