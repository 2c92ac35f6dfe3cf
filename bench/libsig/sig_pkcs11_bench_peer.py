#!/usr/bin/python3
# The peer of sig_pkcs11_bench: PyKCS11 on the same SoftHSM token.
#   sig_pkcs11_bench_peer.py fill MODULE PIN DERFILE COUNT
#     writes COUNT certificate objects of the DER file (ids 1000.., labels "bulk N")
#   sig_pkcs11_bench_peer.py sign MODULE PIN KEYID MECHANISM INPUTHEX N
#     N times C_SignInit and C_Sign with the private key of the id (hex) and the mechanism
#     (rsa: CKM_RSA_PKCS, ecdsa: CKM_ECDSA) over the input; prints the seconds per signature
import binascii
import sys
import time

import PyKCS11
from cryptography import x509


def session(module, pin):
    lib = PyKCS11.PyKCS11Lib()
    lib.load(module)
    slot = lib.getSlotList(tokenPresent=True)[0]
    s = lib.openSession(slot, PyKCS11.CKF_SERIAL_SESSION | PyKCS11.CKF_RW_SESSION)
    s.login(pin)
    return lib, s


def fill(module, pin, path, count):
    lib, s = session(module, pin)
    der = open(path, "rb").read()
    subject = x509.load_der_x509_certificate(der).subject.public_bytes()
    for i in range(count):
        s.createObject([
            (PyKCS11.CKA_CLASS, PyKCS11.CKO_CERTIFICATE),
            (PyKCS11.CKA_CERTIFICATE_TYPE, PyKCS11.CKC_X_509),
            (PyKCS11.CKA_TOKEN, PyKCS11.CK_TRUE),
            (PyKCS11.CKA_PRIVATE, PyKCS11.CK_FALSE),
            (PyKCS11.CKA_LABEL, "bulk %d" % i),
            (PyKCS11.CKA_SUBJECT, subject),
            (PyKCS11.CKA_ID, (1000 + i).to_bytes(2, "big")),
            (PyKCS11.CKA_VALUE, der),
        ])
    s.logout()
    s.closeSession()


def sign(module, pin, keyid, mechanism, data, n):
    lib, s = session(module, pin)
    key = s.findObjects([(PyKCS11.CKA_CLASS, PyKCS11.CKO_PRIVATE_KEY), (PyKCS11.CKA_ID, binascii.unhexlify(keyid))])[0]
    mech = PyKCS11.Mechanism(PyKCS11.CKM_RSA_PKCS if mechanism == "rsa" else PyKCS11.CKM_ECDSA, None)
    s.sign(key, data, mech)
    start = time.perf_counter()
    for _ in range(n):
        s.sign(key, data, mech)
    elapsed = time.perf_counter() - start
    print("%.9f" % (elapsed / n))
    s.logout()
    s.closeSession()


if sys.argv[1] == "fill":
    fill(sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]))
else:
    sign(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], binascii.unhexlify(sys.argv[6]), int(sys.argv[7]))
