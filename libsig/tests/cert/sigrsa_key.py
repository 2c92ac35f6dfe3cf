#!/usr/bin/python3
# sigrsa_key.py BITS FILE: an RSA key whose modulus has exactly BITS bits (openssl genrsa
# rounds odd sizes down), from two primes of openssl prime -generate, as PEM.
import subprocess
import sys

try:
    from cryptography.hazmat.primitives import serialization
    from cryptography.hazmat.primitives.asymmetric import rsa
except ImportError:
    print("SKIP python3-cryptography is missing")
    sys.exit(0)

bits, path = int(sys.argv[1]), sys.argv[2]
e = 65537


def prime(size):
    return int(subprocess.check_output(["openssl", "prime", "-generate", "-bits", str(size)]))


while True:
    # The primes come with their two top bits set: sizes that add up to the wanted size.
    p, q = prime((bits + 1) // 2), prime(bits // 2)
    n = p * q
    if p != q and n.bit_length() == bits and (p - 1) % e and (q - 1) % e:
        break
d = pow(e, -1, (p - 1) * (q - 1))
key = rsa.RSAPrivateNumbers(p, q, d, d % (p - 1), d % (q - 1), pow(q, -1, p), rsa.RSAPublicNumbers(e, n)).private_key()
with open(path, "wb") as f:
    f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.TraditionalOpenSSL,
                              serialization.NoEncryption()))
