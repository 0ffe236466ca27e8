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
