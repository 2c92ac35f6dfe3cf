#!/usr/bin/python3
"""Writes the seed corpus of sign_objects_fuzz into corpus/sign_objects_fuzz/. Each seed is
one byte with the number of map operations, the operations (two bytes each) and a PDF:
a plain file, one and two prepared signatures, a signed file, and prepared signatures
whose byte range reaches beyond the file, is negative, overlaps the gap or whose gap is
cut off. Needs pikepdf and openssl; run with /usr/bin/python3 from this folder; the seeds
are committed beside it."""
import importlib.util
import os
import re
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "sign_objects_fuzz")
FIXTURES = os.path.join(HERE, "..", "..", "native", "c_api", "tests", "sign", "sign_c_fixtures.py")

OPS = bytes([0, 1, 0, 2, 0, 3, 7, 0, 1, 3, 5, 2, 3, 2, 4, 11, 2, 4, 7, 0, 6, 8, 7, 0])


def load(path, name):
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def with_range(data, ranges):
    found = re.search(rb"/ByteRange \[0 (\d+) +(\d+) +(\d+) *\]", data)
    text = ("/ByteRange [%s]" % " ".join(str(v) for v in ranges)).encode()
    return data[:found.start()] + text.ljust(found.end() - found.start()) + data[found.end():]


def main():
    seeds_module = load(FIXTURES, "sign_fixtures")
    fields = seeds_module.load_fields()
    os.makedirs(OUT, exist_ok=True)
    with tempfile.TemporaryDirectory() as folder:
        keys = fields.make_keys(folder)
        plain_path = os.path.join(folder, "plain.pdf")
        fields.base(plain_path, pages=1)
        with open(plain_path, "rb") as f:
            plain = f.read()
        prepared, _ = seeds_module.prepare(fields, plain, "Sig1", gap=256)
        two, _ = seeds_module.prepare(fields, prepared, "Sig2", gap=256)
        signed, _ = fields.sign(plain, keys)
    n = len(prepared)
    found = re.search(rb"/ByteRange \[0 (\d+) +(\d+) +(\d+) *\]", prepared)
    a, b, c = (int(v) for v in found.groups())
    seeds = {
        "plain": plain,
        "prepared": prepared,
        "two-prepared": two,
        "signed": signed,
        "range-beyond-end": with_range(prepared, (0, a, b, c + 100000)),
        "range-negative": with_range(prepared, (0, a, -5, c)),
        "range-overlap": with_range(prepared, (0, b + 10, a, c)),
        "range-huge": with_range(prepared, (0, 9999999999, b, c)),
        "gap-cut": prepared[:a + 40],
        "no-ops-prepared": prepared,
    }
    for name, data in seeds.items():
        ops = b"" if name == "no-ops-prepared" else OPS
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(bytes([len(ops) // 2]) + ops + data)
    assert n > 0


if __name__ == "__main__":
    sys.exit(main())
