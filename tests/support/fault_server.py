#!/usr/bin/env python3
"""A small HTTP server that misbehaves on purpose, for the faults nginx can't make.

Usage: fault_server.py [CERT_DIR]

Listens on free loopback ports and prints one line, "name=port ...", once
ready. "http" always; with CERT_DIR (made by make_test_ca.sh) also TLS
listeners that answer "/" with 200 "hello":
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

Every connection is served on its own thread; stalls end after 60 s or when
the client goes. The process ends on SIGTERM or when its standard input closes.
"""

import gzip
import os
import signal
import socket
import ssl
import struct
import sys
import threading
import time

STALL_SECONDS = 60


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
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(65536)
        if not chunk:
            return None
        data += chunk
        if len(data) > 65536:
            return None
    line = data.split(b"\r\n", 1)[0].decode("latin-1")
    parts = line.split(" ")
    return parts[1] if len(parts) >= 2 else "/"


def head(status, headers):
    reasons = {200: "OK", 302: "Found", 404: "Not Found"}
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


def answer(conn, path):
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
    if path.startswith("/body/"):
        (size,) = numbers(path, "/body/")
        conn.sendall(head(200, [("Content-Length", size)]) + text_body(size))
        return
    conn.sendall(head(404, [("Content-Length", 9)]) + b"not found")


def serve_http(conn):
    with conn:
        try:
            conn.settimeout(STALL_SECONDS)
            path = read_request(conn)
            if path is not None:
                answer(conn, path)
        except (OSError, ValueError):
            pass


def serve_tls(context):
    def serve(conn):
        with conn:
            try:
                conn.settimeout(10)
                tls = context.wrap_socket(conn, server_side=True)
                if read_request(tls) is not None:
                    tls.sendall(head(200, [("Content-Length", 5)]) + b"hello")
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
    listeners = {"http": (listen(), serve_http)}
    if len(sys.argv) > 1:
        cert_dir = sys.argv[1]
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
