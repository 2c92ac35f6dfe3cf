#!/usr/bin/python3
"""Fixtures of the sign objects C test: sign_c_fixtures.py OUTDIR.

plain.pdf (no signature); prepared.pdf with one prepared signature Sig1 (byte range
filled, value gap all zeros); two-prepared.pdf with a second prepared signature Sig2
in a later revision; signed.pdf signed by openssl cms (no prepared signature). For each
prepared document, <name>.<alg> holds the hexadecimal digest (hashlib) of the first
prepared signature's signed bytes for sha256, sha384, sha512, sha3_256, sha3_384 and
sha3_512; prepared.sha256sum is what sha256sum prints for those bytes.
"""
import hashlib
import importlib.util
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
FIELDS = os.path.join(HERE, "..", "..", "..", "..", "rudadu", "tests", "signature", "pdfsignaturefield_fixtures.py")

ALGORITHMS = ("sha256", "sha384", "sha512", "sha3_256", "sha3_384", "sha3_512")


def load_fields():
    spec = importlib.util.spec_from_file_location("fields", FIELDS)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def prepare(fields, data, name, gap=4096):
    """One prepared signature in a new revision; the signed bytes around its zero gap."""
    inc = fields.Increment(data)
    sig, field, form = inc.new_number(), inc.new_number(), inc.new_number()
    placeholder = "[0 %-10d %-10d %-10d]" % (0, 0, 0)
    inc.put(sig, "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /ByteRange " + placeholder +
            " /Contents <" + "0" * (2 * gap) + "> >>")
    page_number, page_text = inc.pages[0]
    inc.put(field, "<< /FT /Sig /Type /Annot /Subtype /Widget /T (%s) /V %d 0 R /F 132 /Rect [0 0 0 0] /P %d 0 R >>"
            % (name, sig, page_number))
    annots = inc.annots[0] + [field]
    inc.put(page_number, fields.with_entries(page_text, {"Annots": "[" + " ".join("%d 0 R" % a for a in annots) + "]"}))
    inc.put(form, "<< /Fields [%s] /SigFlags 3 >>" % " ".join("%d 0 R" % f for f in inc.fields + [field]))
    inc.put(inc.root, fields.with_entries(inc.root_text, {"AcroForm": "%d 0 R" % form}))
    out = bytearray(inc.bytes())
    gap_start = out.index(b"/Contents <" + b"0" * 16, len(data) - 1) + len(b"/Contents ")
    gap_end = gap_start + 2 * gap + 2
    ranges = (0, gap_start, gap_end, len(out) - gap_end)
    at = out.index(placeholder.encode(), len(data) - 1)
    filled = ("[0 %-10d %-10d %-10d]" % ranges[1:]).encode()
    out[at:at + len(filled)] = filled
    return bytes(out), bytes(out[:gap_start]) + bytes(out[gap_end:])


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def write_digests(folder, name, signed):
    for alg in ALGORITHMS:
        write(folder, "%s.%s" % (name, alg), hashlib.new(alg, signed).hexdigest().encode())


def main(folder):
    fields = load_fields()
    keys = fields.make_keys(folder)
    plain = os.path.join(folder, "plain.pdf")
    fields.base(plain, pages=1)
    with open(plain, "rb") as f:
        data = f.read()

    prepared, signed_bytes = prepare(fields, data, "Sig1")
    write(folder, "prepared.pdf", prepared)
    write_digests(folder, "prepared", signed_bytes)
    write(folder, "prepared.bin", signed_bytes)
    summed = subprocess.run(["sha256sum", os.path.join(folder, "prepared.bin")], check=True, capture_output=True)
    write(folder, "prepared.sha256sum", summed.stdout.split()[0])

    # The first field in field order is Sig1; Sig2's bytes differ (they cover Sig1's revision).
    two, second_bytes = prepare(fields, prepared, "Sig2")
    assert second_bytes != signed_bytes
    write(folder, "two-prepared.pdf", two)
    write_digests(folder, "two-prepared", signed_bytes)

    signed, _ = fields.sign(data, keys)
    write(folder, "signed.pdf", signed)


if __name__ == "__main__":
    main(sys.argv[1])
