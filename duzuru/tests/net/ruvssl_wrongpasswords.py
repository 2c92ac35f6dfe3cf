#!/usr/bin/python3
"""Wrong passwords of an encrypted PEM key (PKCS#8, PBES2 with PBKDF2 and AES-CBC) whose
decryption nevertheless ends in valid padding, so that the key fails only when its data
is decoded: ruvssl_wrongpasswords.py KEY COUNT.

Tries "wrong0", "wrong1", ... and prints the first COUNT such passwords, one a line. About
one password in 255 leaves valid padding; the search is cheap here, where a decoder run
under the sanitizers per password is not.
"""
import base64
import hashlib
import sys

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes


def tlv(data, at):
    # One DER element at the offset: its tag, the offset of its content and its end.
    tag = data[at]
    length = data[at + 1]
    at += 2
    if length & 0x80:
        n = length & 0x7F
        length = int.from_bytes(data[at:at + n], 'big')
        at += n
    return tag, at, at + length


def children(data, start, end):
    items = []
    while start < end:
        tag, content, stop = tlv(data, start)
        items.append((tag, content, stop))
        start = stop
    return items


def main():
    text = open(sys.argv[1]).read()
    count = int(sys.argv[2])
    body = text.split('-----BEGIN ENCRYPTED PRIVATE KEY-----')[1].split('-----END ENCRYPTED PRIVATE KEY-----')[0]
    der = base64.b64decode(''.join(body.split()))
    _, content, end = tlv(der, 0)
    algorithm, encrypted = children(der, content, end)
    _, parameters = children(der, algorithm[1], algorithm[2])
    kdf, cipher = children(der, parameters[1], parameters[2])
    _, kdf_parameters = children(der, kdf[1], kdf[2])
    kdf_items = children(der, kdf_parameters[1], kdf_parameters[2])
    salt = der[kdf_items[0][1]:kdf_items[0][2]]
    iterations = int.from_bytes(der[kdf_items[1][1]:kdf_items[1][2]], 'big')
    digest = 'sha1'
    for tag, c, e in kdf_items[2:]:
        if tag == 0x30:
            # hmacWithSHA256 and kin: 1.2.840.113549.2.(7 + n)
            oid = der[children(der, c, e)[0][1]:children(der, c, e)[0][2]]
            digest = {9: 'sha256', 10: 'sha384', 11: 'sha512', 8: 'sha224', 7: 'sha1'}[oid[-1]]
    cipher_oid, iv = children(der, cipher[1], cipher[2])
    key_length = {0x02: 16, 0x16: 24, 0x2A: 32}[der[cipher_oid[2] - 1]]
    iv = der[iv[1]:iv[2]]
    data = der[encrypted[1]:encrypted[2]]
    # The last block alone decides the padding: CBC needs only the block before it.
    last, previous = data[-16:], data[-32:-16] if len(data) >= 32 else iv
    found = 0
    n = 0
    while found < count:
        password = 'wrong%d' % n
        n += 1
        key = hashlib.pbkdf2_hmac(digest, password.encode(), salt, iterations, key_length)
        decryptor = Cipher(algorithms.AES(key), modes.CBC(previous)).decryptor()
        block = decryptor.update(last) + decryptor.finalize()
        pad = block[-1]
        if 1 <= pad <= 16 and block[-pad:] == bytes([pad]) * pad:
            print(password)
            found += 1


if __name__ == '__main__':
    main()
