#!/usr/bin/env python3
"""Reference results of Python's json module for the JSON reader and writer tests.

Usage: ruvjson_oracle.py MODE FILE
Every line of FILE holds hexadecimal fields separated by a tab; one output line per input
line.

  parse   field: a UTF-16LE text. Prints the canonical form of its first value (leading
          units up to U+0020 skipped, trailing text ignored, raw control characters in
          strings allowed, NaN and Infinity refused), or ERR.
  check   fields: a UTF-16LE input text and the UTF-8 text the writer made of it. Prints
          "exact" when the written text is strict JSON whose value equals the input's,
          "clamped" when numbers beyond the writer's range were clamped or zeroed,
          "close" when numbers differ within 12 significant digits, else a reason.
  layout  field: a UTF-16LE text. Prints, as UTF-16LE hex, json.dumps of its value with
          indent=2 and ensure_ascii=False, integral numbers written as integers.

Canonical form: n, t, f; d + the 16 hex digits of the double (zero as +0); s + hex of the
UTF-16LE units + "."; [a,b]; {key:value,...} in entry order.
"""
import json
import math
import struct
import sys


def refuse_constant(name):
    raise ValueError("constant " + name)


LENIENT = json.JSONDecoder(strict=False, parse_constant=refuse_constant)


def first_value(text):
    i = 0
    while i < len(text) and ord(text[i]) <= 0x20:
        i += 1
    value, _ = LENIENT.raw_decode(text, i)
    return value


def to_float(v):
    try:
        f = float(v)
    except OverflowError:
        f = math.inf if v > 0 else -math.inf
    return 0.0 if f == 0 else f


def canon(v):
    if v is None:
        return "n"
    if v is True:
        return "t"
    if v is False:
        return "f"
    if isinstance(v, (int, float)):
        return "d" + struct.pack(">d", to_float(v)).hex()
    if isinstance(v, str):
        return "s" + v.encode("utf-16-le", "surrogatepass").hex() + "."
    if isinstance(v, list):
        return "[" + ",".join(canon(x) for x in v) + "]"
    return "{" + ",".join(canon(k) + ":" + canon(x) for k, x in v.items()) + "}"


def writer_number(f):
    # What the writer may make of a number: 12 significant digits, magnitudes beyond
    # the single-precision range clamped, tiny ones zero.
    if math.isnan(f) or abs(f) < 1.175e-38:
        return 0.0
    if abs(f) > 3.403e38:
        return math.copysign(3.403e38, f)
    return f


RANK = {"exact": 0, "clamped": 1, "close": 2}


def worst(results):
    result = "exact"
    for r in results:
        if r not in RANK:
            return r
        if RANK[r] > RANK[result]:
            result = r
    return result


def compare(a, b):
    """exact; clamped (a number beyond the writer's range); close (numbers differ within
    12 significant digits); else the reason why the values differ."""
    if isinstance(a, bool) or isinstance(b, bool) or a is None or b is None:
        return "exact" if a is b else "value %r != %r" % (a, b)
    if isinstance(a, (int, float)) and isinstance(b, (int, float)):
        original = to_float(a)
        fa, fb = writer_number(original), to_float(b)
        if fa == fb:
            return "exact" if fa == original else "clamped"
        if math.isclose(fa, fb, rel_tol=1e-11, abs_tol=0.0):
            return "close"
        return "number %r != %r" % (a, b)
    if isinstance(a, str) and isinstance(b, str):
        return "exact" if a == b else "string %r != %r" % (a, b)
    if isinstance(a, list) and isinstance(b, list):
        if len(a) != len(b):
            return "length"
        return worst(compare(x, y) for x, y in zip(a, b))
    if isinstance(a, dict) and isinstance(b, dict):
        if list(a.keys()) != list(b.keys()):
            return "keys %r != %r" % (list(a.keys()), list(b.keys()))
        return worst(compare(a[k], b[k]) for k in a)
    return "kind %r != %r" % (a, b)


def integral(v):
    if isinstance(v, float) and v.is_integer() and abs(v) < 1e15:
        return int(v)
    if isinstance(v, list):
        return [integral(x) for x in v]
    if isinstance(v, dict):
        return {k: integral(x) for k, x in v.items()}
    return v


def utf16(field):
    return bytes.fromhex(field).decode("utf-16-le", "surrogatepass")


def main():
    mode, path = sys.argv[1], sys.argv[2]
    sys.setrecursionlimit(2000)
    with open(path) as f:
        lines = f.read().splitlines()
    out = []
    for line in lines:
        fields = line.split("\t")
        if mode == "parse":
            try:
                out.append(canon(first_value(utf16(fields[0]))))
            except (ValueError, RecursionError):
                out.append("ERR")
        elif mode == "check":
            original = first_value(utf16(fields[0]))
            written = bytes.fromhex(fields[1]).decode("utf-8")
            try:
                reread = json.loads(written)
            except ValueError as e:
                out.append("invalid " + str(e))
                continue
            out.append(compare(original, reread))
        elif mode == "layout":
            text = json.dumps(integral(first_value(utf16(fields[0]))), indent=2, ensure_ascii=False)
            out.append(text.encode("utf-16-le", "surrogatepass").hex())
        else:
            sys.exit("unknown mode " + mode)
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
