#!/usr/bin/env bash
# Makes the certificates of the TLS tests in the folder given as the only argument:
# a test CA, server leaves (valid for localhost, for the loopback addresses as IP
# addresses, for the loopback address as a DNS name, for another host name, expired),
# a client identity as PEM, encrypted PEM and PKCS#12 (legacy and AES forms), and a
# bundle of two certificates. EC P-256 keys, so it is quick.
set -euo pipefail

out=$1
mkdir -p "$out"
cd "$out"

ec=(-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes)

openssl req -x509 "${ec[@]}" -keyout ca.key -out ca.pem -days 30 -subj "/CN=Vorlex Test CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl x509 -in ca.pem -outform DER -out ca.der

serial=100
# leaf NAME SUBJECT EXTENDED-KEY-USAGE [SUBJECT-ALT-NAME]: a key and a certificate signed
# by the test CA, valid for 30 days.
leaf() {
  serial=$((serial + 1))
  local extensions=(-addext "basicConstraints=CA:FALSE" -addext "extendedKeyUsage=$3")
  if [ $# -gt 3 ]; then extensions+=(-addext "subjectAltName=$4"); fi
  openssl req -x509 "${ec[@]}" -keyout "$1.key" -out "$1.pem" -subj "$2" -CA ca.pem -CAkey ca.key \
    -set_serial "$serial" -days 30 "${extensions[@]}" 2>/dev/null
}

leaf server "/CN=localhost" serverAuth "DNS:localhost"
leaf ip "/CN=loopback" serverAuth "IP:127.0.0.1,IP:::1"
leaf dnsip "/CN=127.0.0.1" serverAuth "DNS:127.0.0.1"
leaf wronghost "/CN=wrong.example" serverAuth "DNS:wrong.example"
leaf client "/CN=Vorlex Test Client" clientAuth

# Valid until a day before it was made (req refuses a negative validity, x509 does not).
openssl req -new -key server.key -subj "/CN=localhost" -out expired.csr
printf 'basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=DNS:localhost\n' > expired.ext
openssl x509 -req -in expired.csr -CA ca.pem -CAkey ca.key -set_serial 99 -days -1 -extfile expired.ext \
  -out expired.pem 2>/dev/null
cp server.key expired.key
rm -f expired.csr expired.ext

openssl pkey -in client.key -aes256 -passout pass:secret -out client-enc.key
openssl pkcs12 -export -legacy -in client.pem -inkey client.key -passout pass:secret -out client-legacy.p12
openssl pkcs12 -export -in client.pem -inkey client.key -passout pass:secret -out client-aes.p12
openssl pkcs12 -export -in client.pem -inkey client.key -certfile ca.pem -passout pass:secret -out client-chain.p12
cat ca.pem server.pem > bundle.pem
