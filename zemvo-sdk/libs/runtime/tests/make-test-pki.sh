#!/bin/sh
# Builds the certificates of the pinning tests in the current directory with
# the openssl command line:
#   root-a -> inter -> leaf-a   (the network's own chain, for 127.0.0.1)
#   root-a -> inter2            (a second certificate for inter's key)
#   root-b -> leaf-b            (a foreign authority, for 127.0.0.1)
#   blacklisted                 (refused by Qt whatever signs it)
set -eu

key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1.key" 2>/dev/null; }

ca_ext() {
  printf 'basicConstraints=critical,CA:true\nkeyUsage=critical,keyCertSign,cRLSign\nsubjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n' > ca.ext
}

leaf_ext() {
  printf 'basicConstraints=critical,CA:false\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1,DNS:localhost\n' > leaf.ext
}

root() {
  key "$1"
  openssl req -x509 -new -key "$1.key" -out "$1.pem" -days 2 -subj "/CN=$2" \
    -addext basicConstraints=critical,CA:true -addext keyUsage=critical,keyCertSign,cRLSign
}

# sign <name> <key> <subject> <issuer> <extfile>
sign() {
  openssl req -new -key "$2.key" -subj "/CN=$3" -out "$1.csr"
  openssl x509 -req -in "$1.csr" -CA "$4.pem" -CAkey "$4.key" -set_serial "0x$(openssl rand -hex 8)" \
    -days 2 -extfile "$5" -out "$1.pem" 2>/dev/null
}

ca_ext
leaf_ext
root root-a "Network Root A"
root root-b "Foreign Root B"
key inter
sign inter inter "Network Intermediate" root-a ca.ext
sign inter2 inter "Network Intermediate (reissued)" root-a ca.ext
key leaf-a
sign leaf-a leaf-a "127.0.0.1" inter leaf.ext
key leaf-b
sign leaf-b leaf-b "127.0.0.1" root-b leaf.ext
# A certificate Qt's built-in blacklist names (the serial number and name of
# a known fraudulent certificate), self-signed with an unrelated key.
openssl req -x509 -new -key root-b.key -out blacklisted.pem -days 2 -subj "/CN=mail.google.com" \
  -set_serial 0x047ecbe9fca55f7bd09eae36e10cae1e
