#!/usr/bin/env python3
"""A small HTTP server that misbehaves on purpose, for the faults nginx can't make.

Usage: fault_server.py [--log FILE] [CERT_DIR]

Listens on free loopback ports and prints one line, "name=port ...", once
ready. "http" always; with CERT_DIR (made by make_test_ca.sh) also TLS
listeners that answer "/" with 200 "hello" and the /folded/ paths below:
  tls          the CA-signed certificate
  tls11        the CA-signed certificate, but TLS 1.1 only
  wrong-host   a CA-signed certificate for another host name
  self-signed  a certificate signed by itself
  silent       a TCP listener that accepts and never says anything

Paths of the "http" listener (N, M: byte counts):
  /cut/N/M         Content-Length N, sends M bytes, then closes
  /reset/N/M       Content-Length N, sends M bytes, then resets the connection
  /stall/N/M       Content-Length N, sends M bytes, then sends nothing more
  /stall-head      reads the request and never answers
  /loop/K          302 to /loop/K+1, forever
  /chain/K         302 to /chain/K-1 until /chain/0, which answers 200
  /to-file         302 to file:///etc/passwd
  /no-location     302 with no Location
  /gzip/N          N bytes of text, gzip-encoded, with Content-Length
  /gzip-cut/N      the same stream cut in the middle, with a matching Content-Length
  /body/N          N bytes of text, 200
  /endless/N       200 announcing Content-Length N (chunked when N is "none"),
                   then text at about 1.6 MB/s for 60 s or until the client goes,
                   whatever N says
  /late/MS/PATH    waits MS milliseconds, then answers 200 with the bytes of
                   the file at the absolute PATH (404 when there is none)
  /file/NAME?OPTIONS
                   a file of pseudo-random bytes with a strong ETag, honouring
                   "Range: bytes=N-" (206 with Content-Range) and If-Range;
                   every request to the same path and options is counted, so
                   that later answers may differ from the first. OPTIONS,
                   joined with "&":
    size=N         the file's length (required, unless source)
    source=PATH    the file's bytes are those of the file at PATH
    next=PATH      every answer after the first: the bytes of the file at
                   PATH, as version 2 (ETag "v2")
    cut=M          every response closes after M bytes of its body
    cuts=K         ... only the first K responses (with cut)
    at=M           every response closes at byte M of the file, so no answer
                   after the first brings a byte
    after=X        every answer after the first: X a status (with no body),
                   "empty" (the connection closes before any answer) or
                   "stall" (no answer at all)
    validator=V    "etag" (the default), "weak" (W/ ETag), "modified"
                   (Last-Modified only) or "none"
    length=none    no Content-Length: chunked
    gzip=1         the body gzip-encoded, with its encoded length; ranges
                   are not honoured
    ranges=ignore  always the whole file with 200
    change=1       each request finds a new version: new bytes, new ETag
    lie=L          206 answers lie: "start" (Content-Range one byte on),
                   "total" (a total one byte more), "length" (a length one
                   byte more), "missing" (no Content-Range), "more" (true
                   headers, then 1000 bytes more than announced)
    rate=R         sends at most R bytes per second
    short=1        every range answer after the first (closed ranges and
                   suffixes) closes one byte before its announced end
    parts=P        answers to a request for closed ranges or suffixes
                   ("Range: bytes=A-B,C-D,...", "-N"; one as such,
                   several as multipart/byteranges; lie=start and
                   lie=length apply to one) lie:
                   "reorder" (the parts in reverse order), "overlap" (the
                   second part starts one byte early), "boundary" (the
                   second part's delimiter is another boundary)

Paths of the TLS listeners: /folded/KIND answers 200 with a 5-byte body
whose head holds a folded line (one starting with white space) of kind
  first        the first header line, right after a status line ended by "\n" alone
  later        a line after a whole header field
  tab          the first header line, folded with a tab

With --log FILE, one line per request is appended before it is answered:
  GET PATH range=VALUE if-range=VALUE
(VALUE "-" when the header is absent).
Every connection is served on its own thread; stalls end after 60 s or when
the client goes. The process ends on SIGTERM or when its standard input closes.
"""

import email.utils
import gzip
import functools
import os
import random
import signal
import socket
import ssl
import struct
import sys
import threading
import time

STALL_SECONDS = 60

LOG_LOCK = threading.Lock()
LOG_PATH = None
REQUEST_COUNTS = {}


def text_body(size):
    line = b"the quick brown fox jumps over the lazy dog 0123456789\n"
    return (line * (size // len(line) + 1))[:size]


def listen():
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind(("127.0.0.1", 0))
    sock.listen(64)
    return sock


def read_request(conn):
    """The path and the header fields (names in lower case) of one request."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(65536)
        if not chunk:
            return None
        data += chunk
        if len(data) > 65536:
            return None
    lines = data.split(b"\r\n\r\n", 1)[0].decode("latin-1").split("\r\n")
    parts = lines[0].split(" ")
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    return (parts[1] if len(parts) >= 2 else "/"), headers


def log_request(path, headers):
    if LOG_PATH is None:
        return
    line = "GET %s range=%s if-range=%s\n" % (path, headers.get("range", "-"), headers.get("if-range", "-"))
    with LOG_LOCK, open(LOG_PATH, "a") as log:
        log.write(line)


def count_request(key):
    """How many requests for `key` came before this one."""
    with LOG_LOCK:
        seen = REQUEST_COUNTS.get(key, 0)
        REQUEST_COUNTS[key] = seen + 1
        return seen


@functools.lru_cache(maxsize=4)
def file_bytes(size, version):
    """The content of version `version` of a /file/ path of `size` bytes."""
    return random.Random(version).randbytes(size)


def head(status, headers):
    reasons = {200: "OK", 206: "Partial Content", 302: "Found", 404: "Not Found", 416: "Range Not Satisfiable"}
    lines = ["HTTP/1.1 %d %s" % (status, reasons.get(status, "Status"))]
    lines += ["%s: %s" % item for item in headers]
    return ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1")


def wait_for_close(conn):
    """Sends nothing until the client closes or the stall time is over."""
    conn.settimeout(STALL_SECONDS)
    try:
        while conn.recv(65536):
            pass
    except OSError:
        pass


def reset(conn):
    conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))


def numbers(path, prefix):
    return [int(x) for x in path[len(prefix):].split("/") if x]


def send_paced(conn, data, rate):
    """Sends `data`, at most `rate` bytes per second when `rate` is set."""
    if not rate:
        conn.sendall(data)
        return
    start = time.monotonic()
    for offset in range(0, len(data), 16384):
        ahead = offset / rate - (time.monotonic() - start)
        if ahead > 0:
            time.sleep(ahead)
        conn.sendall(data[offset : offset + 16384])


def send_chunked(conn, data, rate):
    for offset in range(0, len(data), 65536):
        piece = data[offset : offset + 65536]
        send_paced(conn, b"%x\r\n" % len(piece) + bytes(piece) + b"\r\n", rate)


def requested_start(options, headers, validator):
    """Where a range request asks the file to start, or None for all of it."""
    wanted = headers.get("range", "")
    if options.get("ranges") == "ignore" or not wanted.startswith("bytes=") or not wanted.endswith("-"):
        return None
    if "if-range" in headers and headers["if-range"] != validator:
        return None
    return int(wanted[len("bytes=") : -1])


MULTIPART_BOUNDARY = "00000000000000000042"


def requested_ranges(headers, size, validator):
    """The ranges of a "bytes=A-B,C-D" request as (first, last) pairs; None
    for "bytes=N-" (answered on its own) and for no ranges."""
    wanted = headers.get("range", "")
    if not wanted.startswith("bytes="):
        return None
    items = wanted[len("bytes=") :].split(",")
    if len(items) == 1 and items[0].endswith("-"):
        return None
    if "if-range" in headers and headers["if-range"] != validator:
        return None
    ranges = []
    for item in items:
        first, _, last = item.partition("-")
        if first == "":
            ranges.append((max(0, size - int(last)), size - 1))
        else:
            ranges.append((int(first), min(size - 1, int(last)) if last else size - 1))
    return ranges


def answer_ranges(conn, body, ranges, fields, options, seen):
    """Answers a request for `ranges` of `body`: one range as such, several
    as multipart/byteranges, lying as options["parts"] says."""
    size = len(body)
    cut = 1 if options.get("short") == "1" and seen > 0 else 0
    if len(ranges) == 1:
        first, last = ranges[0]
        lie = options.get("lie")
        shown = first + (1 if lie == "start" else 0)
        fields += [("Content-Range", "bytes %d-%d/%d" % (shown, last, size)),
                   ("Content-Length", last - first + 1 + (1 if lie == "length" else 0))]
        conn.sendall(head(206, fields) + bytes(body[first : last + 1 - cut]))
        return
    lie = options.get("parts")
    if lie == "reorder":
        ranges = list(reversed(ranges))
    if lie == "overlap":
        ranges = [ranges[0], (ranges[1][0] - 1, ranges[1][1])] + ranges[2:]
    out = b""
    for index, (first, last) in enumerate(ranges):
        boundary = "wrong" if lie == "boundary" and index == 1 else MULTIPART_BOUNDARY
        out += ("\r\n--%s\r\nContent-Type: application/octet-stream\r\nContent-Range: bytes %d-%d/%d\r\n\r\n"
                % (boundary, first, last, size)).encode("latin-1")
        out += bytes(body[first : last + 1])
    out += ("\r\n--%s--\r\n" % MULTIPART_BOUNDARY).encode("latin-1")
    fields += [("Content-Type", "multipart/byteranges; boundary=" + MULTIPART_BOUNDARY), ("Content-Length", len(out))]
    conn.sendall(head(206, fields) + out[: len(out) - cut])


def answer_file(conn, path, headers):
    query = path.partition("?")[2]
    options = dict(item.partition("=")[::2] for item in query.split("&") if item)
    seen = count_request(path)
    if seen > 0 and "after" in options:
        if options["after"] == "stall":
            wait_for_close(conn)
        elif options["after"] != "empty":
            conn.sendall(head(int(options["after"]), [("Content-Length", 0)]))
        return
    version = seen + 1 if options.get("change") == "1" else 1
    if "next" in options and seen > 0:
        version = 2
        with open(options["next"], "rb") as source:
            body = source.read()
    elif "source" in options:
        with open(options["source"], "rb") as source:
            body = source.read()
    else:
        body = file_bytes(int(options["size"]), version)
    size = len(body)

    kind = options.get("validator", "etag")
    etag = '"v%d"' % version
    modified = email.utils.formatdate(1700000000 + version, usegmt=True)
    fields = {"etag": [("ETag", etag)], "weak": [("ETag", "W/" + etag)], "modified": [("Last-Modified", modified)]}
    fields = fields.get(kind, [])
    validator = modified if kind == "modified" else etag

    ranges = None if options.get("ranges") == "ignore" else requested_ranges(headers, size, validator)
    if ranges is not None:
        fields.append(("Connection", "close"))
        answer_ranges(conn, memoryview(body), ranges, fields, options, seen)
        return
    gzipped = options.get("gzip") == "1"
    start = None if gzipped else requested_start(options, headers, validator)
    if start is not None and start >= size:
        conn.sendall(head(416, [("Content-Range", "bytes */%d" % size), ("Content-Length", 0)]))
        return
    status = 200 if start is None else 206
    part = memoryview(body)[start or 0 :]
    if gzipped:
        part = memoryview(gzip.compress(part))
        fields.append(("Content-Encoding", "gzip"))
    lie = options.get("lie") if status == 206 else None
    if status == 206 and lie != "missing":
        first, total = start + (1 if lie == "start" else 0), size + (1 if lie == "total" else 0)
        fields.append(("Content-Range", "bytes %d-%d/%d" % (first, total - 1, total)))
    # The connection isn't kept: bytes a lie sends beyond the body are not
    # taken for the next answer.
    fields.append(("Connection", "close"))
    chunked = options.get("length") == "none"
    if chunked:
        fields.append(("Transfer-Encoding", "chunked"))
    else:
        fields.append(("Content-Length", len(part) + (1 if lie == "length" else 0)))

    sent = len(part)
    if "cut" in options and ("cuts" not in options or seen < int(options["cuts"])):
        sent = min(sent, int(options["cut"]))
    if "at" in options:
        sent = max(0, min(sent, int(options["at"]) - (start or 0)))
    rate = int(options.get("rate", 0))
    conn.sendall(head(status, fields))
    if chunked:
        send_chunked(conn, part[:sent], rate)
        if sent == len(part):
            conn.sendall(b"0\r\n\r\n")
    else:
        send_paced(conn, part[:sent], rate)
        if lie == "more" and sent == len(part):
            conn.sendall(b"x" * 1000)


def answer(conn, path, headers):
    if path.startswith("/file/"):
        answer_file(conn, path, headers)
        return
    if path.startswith(("/cut/", "/reset/", "/stall/")):
        kind = path.split("/")[1]
        announced, sent = numbers(path, "/" + kind + "/")
        conn.sendall(head(200, [("Content-Length", announced)]) + text_body(sent))
        if kind == "reset":
            reset(conn)
        elif kind == "stall":
            wait_for_close(conn)
        return
    if path == "/stall-head":
        wait_for_close(conn)
        return
    if path.startswith("/loop/"):
        (hop,) = numbers(path, "/loop/")
        conn.sendall(head(302, [("Location", "/loop/%d" % (hop + 1)), ("Content-Length", 0)]))
        return
    if path.startswith("/chain/"):
        (left,) = numbers(path, "/chain/")
        if left > 0:
            conn.sendall(head(302, [("Location", "/chain/%d" % (left - 1)), ("Content-Length", 0)]))
        else:
            conn.sendall(head(200, [("Content-Length", 10)]) + b"chain done")
        return
    if path == "/to-file":
        conn.sendall(head(302, [("Location", "file:///etc/passwd"), ("Content-Length", 0)]))
        return
    if path == "/no-location":
        conn.sendall(head(302, [("Content-Length", 5)]) + b"moved")
        return
    if path.startswith(("/gzip/", "/gzip-cut/")):
        cut = path.startswith("/gzip-cut/")
        (size,) = numbers(path, "/gzip-cut/" if cut else "/gzip/")
        body = gzip.compress(text_body(size))
        if cut:
            body = body[: len(body) // 2]
        headers = [("Content-Encoding", "gzip"), ("Content-Length", len(body))]
        conn.sendall(head(200, headers) + body)
        return
    if path.startswith("/late/"):
        wait, _, name = path[len("/late/") :].partition("/")
        time.sleep(int(wait) / 1000)
        try:
            with open("/" + name, "rb") as source:
                body = source.read()
        except OSError:
            conn.sendall(head(404, [("Content-Length", 9)]) + b"not found")
            return
        conn.sendall(head(200, [("Content-Length", len(body))]) + body)
        return
    if path.startswith("/endless/"):
        announced = path[len("/endless/") :]
        framing = ("Transfer-Encoding", "chunked") if announced == "none" else ("Content-Length", announced)
        conn.sendall(head(200, [framing]))
        piece = text_body(16384)
        if announced == "none":
            piece = b"%x\r\n" % len(piece) + piece + b"\r\n"
        end = time.monotonic() + STALL_SECONDS
        while time.monotonic() < end:
            conn.sendall(piece)
            time.sleep(0.01)
        return
    if path.startswith("/body/"):
        (size,) = numbers(path, "/body/")
        conn.sendall(head(200, [("Content-Length", size)]) + text_body(size))
        return
    conn.sendall(head(404, [("Content-Length", 9)]) + b"not found")


def serve_http(conn):
    with conn:
        try:
            conn.settimeout(STALL_SECONDS)
            request = read_request(conn)
            if request is not None:
                log_request(*request)
                answer(conn, *request)
        except (OSError, ValueError):
            pass


FOLDED_ANSWERS = {
    "first": b'HTTP/1.1 200 OK\n 98\r:Tag: "v1"\r\nContent-Length: 5\r\n\r\nhello',
    "later": b'HTTP/1.1 200 OK\r\nETag: "v1"\r\n 98\r\nContent-Length: 5\r\n\r\nhello',
    "tab": b'HTTP/1.1 200 OK\r\n\t98: x\r\nContent-Length: 5\r\n\r\nhello',
}


def serve_tls(context):
    def serve(conn):
        with conn:
            try:
                conn.settimeout(10)
                tls = context.wrap_socket(conn, server_side=True)
                request = read_request(tls)
                if request is not None:
                    log_request(*request)
                    path = request[0]
                    folded = FOLDED_ANSWERS.get(path[len("/folded/") :]) if path.startswith("/folded/") else None
                    tls.sendall(folded or (head(200, [("Content-Length", 5)]) + b"hello"))
                tls.close()
            except (OSError, ssl.SSLError):
                pass

    return serve


def serve_silent(conn):
    with conn:
        wait_for_close(conn)


def accept_forever(sock, serve):
    while True:
        conn, _ = sock.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


def tls_context(cert_dir, name, tls11_only=False):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    if tls11_only:
        context.set_ciphers("DEFAULT:@SECLEVEL=0")
        context.minimum_version = ssl.TLSVersion.TLSv1_1
        context.maximum_version = ssl.TLSVersion.TLSv1_1
    context.load_cert_chain(os.path.join(cert_dir, name + ".pem"), os.path.join(cert_dir, name + ".key"))
    return context


def main():
    global LOG_PATH
    arguments = sys.argv[1:]
    if arguments[:1] == ["--log"]:
        LOG_PATH, arguments = arguments[1], arguments[2:]
    listeners = {"http": (listen(), serve_http)}
    if arguments:
        cert_dir = arguments[0]
        listeners["tls"] = (listen(), serve_tls(tls_context(cert_dir, "server")))
        listeners["tls11"] = (listen(), serve_tls(tls_context(cert_dir, "server", tls11_only=True)))
        listeners["wrong-host"] = (listen(), serve_tls(tls_context(cert_dir, "wrong-host")))
        listeners["self-signed"] = (listen(), serve_tls(tls_context(cert_dir, "self-signed")))
        listeners["silent"] = (listen(), serve_silent)
    for sock, serve in listeners.values():
        threading.Thread(target=accept_forever, args=(sock, serve), daemon=True).start()
    ports = " ".join("%s=%d" % (name, sock.getsockname()[1]) for name, (sock, _) in listeners.items())
    print(ports, flush=True)
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    # Ends with its parent: standard input is a pipe that the parent holds.
    sys.stdin.read()
    os._exit(0)


if __name__ == "__main__":
    main()
