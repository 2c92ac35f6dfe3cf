#!/usr/bin/env python3
"""Writes the seed corpus of globalsign_json_fuzz into corpus/globalsign_json_fuzz/: one
answer per file (a status byte, the content type and a line feed, the body) for login,
identity with a real PEM certificate and OCSP bytes, sign, time-stamp and trust-chain
answers, problem reports, wrong content types and charsets, malformed JSON and members of
the wrong type. Needs openssl; run from this folder."""
import base64
import json
import os
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "globalsign_json_fuzz")
STATUSES = [200, 201, 204, 302, 400, 401, 402, 403, 404, 422, 429, 500, 503]
JSON_TYPE = "application/json;charset=utf-8"
PROBLEM = "application/problem+json;charset=utf-8"


def certificate():
    with tempfile.TemporaryDirectory() as scratch:
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:1024", "-nodes", "-keyout",
                        os.path.join(scratch, "k.pem"), "-subj", "/CN=Seed", "-days", "1", "-out",
                        os.path.join(scratch, "c.pem")], check=True, capture_output=True)
        with open(os.path.join(scratch, "c.pem")) as f:
            return f.read()


def main():
    os.makedirs(OUT, exist_ok=True)
    pem = certificate()
    der = base64.b64decode("".join(pem.strip().splitlines()[1:-1]))
    seeds = {
        "login": (200, JSON_TYPE, json.dumps({"access_token": "abc"})),
        "identity": (200, JSON_TYPE, json.dumps({"id": "id-1", "signing_cert": pem,
                                                  "ocsp_response": base64.b64encode(b"\x30\x03\x0a\x01\x00").decode()})),
        "identity_badpem": (200, JSON_TYPE, json.dumps({"id": 5, "signing_cert": "-----BEGIN CERTIFICATE-----\nAA"})),
        "sign": (200, JSON_TYPE, json.dumps({"signature": "00ff" * 128})),
        "sign_badhex": (200, JSON_TYPE, json.dumps({"signature": "0g"})),
        "timestamp": (200, JSON_TYPE, json.dumps({"token": base64.b64encode(der).decode()})),
        "trustchain": (200, JSON_TYPE, json.dumps({"trustchain": [pem, 3, pem[:40]],
                                                    "ocsp_revocation_info": ["MAA=", "%%", None]})),
        "problem401": (401, PROBLEM, json.dumps({"description": "bad key"})),
        "problem200": (200, PROBLEM, json.dumps({"description": 1})),
        "retry503": (503, "text/plain", "later"),
        "html404": (404, "text/html", "<html></html>"),
        "nocharset": (200, "application/json", "{}"),
        "notype": (200, "-", "{}"),
        "malformed": (200, JSON_TYPE, '{"a": [1, 2'),
        "deep": (200, JSON_TYPE, "[" * 600),
        "unicode": (200, JSON_TYPE, '{"id": "\\ud83d\\ude00 caf\\u00e9", "signature": "\u00e9"}'),
    }
    for name, (status, ctype, body) in seeds.items():
        data = bytes([STATUSES.index(status)]) + ctype.encode() + b"\n" + body.encode("utf-8")
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
    with open(os.path.join(OUT, "pem_text"), "wb") as f:
        f.write(pem.encode())


if __name__ == "__main__":
    main()
