#!/usr/bin/env bash
# Regenerates the certificate fixtures of the certificate tests (needs OpenSSL 3 for SM2).
# The files are checked in; the tests never run this. Private keys are thrown away.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
days=10950

rsa_cert() {  # name subject
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/$1.key" -sha256 -days $days \
    -subj "/CN=$2/O=Zelvane Tests" -outform DER -out "$1.cer" 2>/dev/null
}
sm2_key() { openssl genpkey -algorithm SM2 -out "$work/$1.key" 2>/dev/null; }
sm2_cert() {  # name subject
  sm2_key "$1"
  openssl req -x509 -key "$work/$1.key" -sm3 -days $days \
    -subj "/CN=$2/O=Zelvane Tests" -outform DER -out "$1.cer" 2>/dev/null
}

# Keys of the deletion tests: three RSA and two SM2 certificates.
rsa_cert rsa "Zelvane Test RSA"
rsa_cert rsa2 "Zelvane Test RSA 2"
rsa_cert rsa3 "Zelvane Test RSA 3"
sm2_cert sm2 "Zelvane Test SM2"
sm2_cert sm2b "Zelvane Test SM2 B"

# An SM2 key in a version-1 certificate (no extensions, so no version element).
sm2_key sm2v1
openssl req -new -key "$work/sm2v1.key" -sm3 -subj "/CN=Zelvane Test SM2 v1" -out "$work/sm2v1.csr"
openssl x509 -req -in "$work/sm2v1.csr" -key "$work/sm2v1.key" -sm3 -days $days \
  -outform DER -out sm2_v1.cer 2>/dev/null

# An SM2 key certified by a P-256 issuer with ecdsa-with-SHA256, an algorithm not recognised.
openssl ecparam -name prime256v1 -genkey -noout -out "$work/p256.key"
openssl req -x509 -key "$work/p256.key" -sha256 -days $days -subj "/CN=Zelvane Test P-256 CA" \
  -out "$work/p256ca.pem"
sm2_key sm2ecdsa
openssl req -new -key "$work/sm2ecdsa.key" -sm3 -subj "/CN=Zelvane Test SM2 by ECDSA" -out "$work/sm2ecdsa.csr"
printf 'basicConstraints=CA:FALSE\n' > "$work/ext.cnf"
openssl x509 -req -in "$work/sm2ecdsa.csr" -CA "$work/p256ca.pem" -CAkey "$work/p256.key" \
  -set_serial 7 -sha256 -days $days -extfile "$work/ext.cnf" -outform DER -out sm2_ecdsa_signed.cer 2>/dev/null

# The SM2 certificate as PEM text, cut short, and with one length byte damaged.
openssl x509 -inform DER -in sm2.cer -out sm2.pem
size=$(stat -c %s sm2.cer)
head -c $((size - 10)) sm2.cer > sm2_truncated.cer
cp sm2.cer sm2_damaged.cer
# The outer length's last byte (offset 3 of a 30 82 hh ll header) claims one byte more.
orig=$(od -An -tu1 -j3 -N1 sm2.cer | tr -d ' ')
printf "$(printf '\\%03o' $(( (orig + 1) & 255 )))" | dd of=sm2_damaged.cer bs=1 seek=3 conv=notrunc 2>/dev/null
