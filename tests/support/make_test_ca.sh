#!/usr/bin/env bash
# Makes a throw-away certificate authority and certificates for local test
# servers, with EC keys so it takes a fraction of a second:
#   DIR/ca.pem, DIR/ca.key            the test CA (trust ca.pem via SSL_CERT_FILE)
#   DIR/server.pem, DIR/server.key    for 127.0.0.1 and localhost, signed by the CA
#   DIR/wrong-host.pem, .key          for wrong-host.invalid only, signed by the CA
#   DIR/self-signed.pem, .key         for 127.0.0.1 and localhost, signed by itself
# Usage: make_test_ca.sh DIR
set -euo pipefail

dir=${1:?usage: make_test_ca.sh DIR}
mkdir -p "$dir"
cd "$dir"

key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; }

# sign NAME SUBJECT_ALT_NAMES: a leaf certificate signed by the test CA.
sign() {
  local name=$1 names=$2
  key "$name.key"
  openssl req -new -key "$name.key" -subj "/CN=$name" -out "$name.csr" 2>/dev/null
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n' \
    "$names" >"$name.ext"
  openssl x509 -req -in "$name.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
    -extfile "$name.ext" -out "$name.pem" 2>/dev/null
  rm -f "$name.csr" "$name.ext"
}

key ca.key
openssl req -x509 -new -key ca.key -subj "/CN=Brenvolt Test CA" -days 2 \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -out ca.pem 2>/dev/null

sign server "IP:127.0.0.1,DNS:localhost"
sign wrong-host "DNS:wrong-host.invalid"

key self-signed.key
openssl req -x509 -new -key self-signed.key -subj "/CN=localhost" -days 2 \
  -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" -out self-signed.pem 2>/dev/null
rm -f ca.srl
