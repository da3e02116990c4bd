#!/usr/bin/env bash
# Makes a throw-away certificate authority and a server certificate for
# 127.0.0.1 and localhost, for the loopback HTTPS servers that the tests start.
# Usage: make_test_ca.sh DIR. Writes ca.pem, ca-key.pem, server.pem,
# server-key.pem, other-ca.pem (a second CA that signed nothing of ours) and
# spki.txt (the base64 SHA-256 of the server key, which the tests hand to
# Chromium as --ignore-certificate-errors-spki-list). Safe to run again and
# from several processes at once: a complete set that is valid for another
# week is kept, and a new set appears in DIR all at once.
set -euo pipefail
dir=${1:?usage: make_test_ca.sh DIR}
if [ -s "$dir/spki.txt" ] && openssl x509 -checkend 604800 -noout -in "$dir/server.pem" >/dev/null 2>&1; then
  exit 0
fi
parent=$(dirname "$dir")
mkdir -p "$parent"
# Absolute paths: the work below happens inside the new folder.
parent=$(cd "$parent" && pwd)
dir="$parent/$(basename "$dir")"
work=$(mktemp -d "$parent/.testca.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
openssl req -x509 -newkey rsa:2048 -nodes -days 60 -subj "/CN=Zolvi Test CA" \
  -keyout ca-key.pem -out ca.pem \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -x509 -newkey rsa:2048 -nodes -days 60 -subj "/CN=Zolvi Other Test CA" \
  -keyout other-ca-key.pem -out other-ca.pem \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" \
  -keyout server-key.pem -out server.csr 2>/dev/null
cat > server.ext <<'EXT'
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=IP:127.0.0.1,DNS:localhost
EXT
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca-key.pem -CAcreateserial -days 60 \
  -extfile server.ext -out server.pem 2>/dev/null
openssl x509 -in server.pem -pubkey -noout | openssl pkey -pubin -outform der |
  openssl dgst -sha256 -binary | openssl base64 -A > spki.txt
rm -f server.csr server.ext ca.srl other-ca-key.pem
chmod 755 "$work"
# Replace an old set, if any, with the new one in one step per name.
if [ -d "$dir" ]; then
  old="$parent/.testca-old.$$"
  mv -T "$dir" "$old" 2>/dev/null || true
  rm -rf "$old"
fi
mv -T "$work" "$dir" 2>/dev/null || true   # another process may have won: theirs is as good
trap - EXIT
rm -rf "$work"
