#!/usr/bin/env python3
"""Peer views of created images for pdfdoc_imagecreation_test.cpp.

  dict FILE N...   one line per object: "N key=value ..." with the values as
                   `qpdf --json` reads them and the keys in the order the file's bytes
                   hold them (Length left out: where the writer puts it is its own
                   affair; a reference to null, which qpdf leaves out, as the
                   bytes have it); "N MISMATCH ..." when the two key sets differ;
                   "N value"
                   for an object that is no dictionary or stream.
  flate HEX        the hex of the zlib-compressed bytes.
  png HEX ROW      the same after the PNG Up predictor over rows of ROW bytes.
"""
import json
import re
import subprocess
import sys
import zlib


def fmt(v):
    if v is None:
        return "null"
    if v is True:
        return "true"
    if v is False:
        return "false"
    if isinstance(v, float):
        return ("%.6f" % v).rstrip("0").rstrip(".")
    if isinstance(v, int):
        return str(v)
    if isinstance(v, str):
        return v
    if isinstance(v, list):
        return "[" + " ".join(fmt(x) for x in v) + "]"
    if isinstance(v, dict):
        return "<<" + " ".join(k + " " + fmt(v[k]) for k in sorted(v)) + ">>"
    return repr(v)


DELIMITERS = b" \t\r\n\f\x00/<>[]()%"


def skip_space(data, i):
    while i < len(data) and data[i:i + 1] in b" \t\r\n\f\x00":
        i += 1
    return i


def skip_value(data, i):
    """The end of the value at i (after leading white space)."""
    i = skip_space(data, i)
    if data.startswith(b"<<", i):
        i += 2
        while True:
            i = skip_space(data, i)
            if data.startswith(b">>", i) or i >= len(data):
                return i + 2
            i = skip_value(data, i)
    if data[i:i + 1] == b"[":
        i += 1
        while True:
            i = skip_space(data, i)
            if data[i:i + 1] == b"]" or i >= len(data):
                return i + 1
            i = skip_value(data, i)
    if data[i:i + 1] == b"(":
        level = 0
        while i < len(data):
            ch = data[i:i + 1]
            if ch == b"\\":
                i += 2
                continue
            level += ch == b"("
            level -= ch == b")"
            i += 1
            if level == 0:
                return i
        return i
    if data[i:i + 1] == b"<":
        return data.index(b">", i) + 1
    j = i + 1
    while j < len(data) and data[j:j + 1] not in DELIMITERS:
        j += 1
    # "n g R" is one value.
    m = re.match(rb"\d+\s+\d+\s+R(?=[\s/<>\[\]()%]|$)", data[i:i + 40])
    if m:
        return i + m.end()
    return j


def raw_entries(data, number):
    """The top-level (key, raw value) pairs of object number's dictionary in byte order."""
    m = re.search(rb"(?:^|[\r\n ])%d 0 obj\s*<<" % number, data)
    if not m:
        return None
    i = m.end()
    entries = []
    while True:
        i = skip_space(data, i)
        if i >= len(data) or data.startswith(b">>", i) or data[i:i + 1] != b"/":
            return entries
        j = i + 1
        while j < len(data) and data[j:j + 1] not in DELIMITERS:
            j += 1
        key = data[i:j].decode("latin-1")
        end = skip_value(data, j)
        entries.append((key, data[j:end].strip().decode("latin-1")))
        i = end


def show(path, numbers):
    data = open(path, "rb").read()
    for n in numbers:
        out = subprocess.run(["qpdf", "--json=2", "--json-key=qpdf", "--json-object=%d" % n, path],
                             capture_output=True, text=True).stdout
        objects = json.loads(out)["qpdf"][1]
        entry = objects.get("obj:%d 0 R" % n, {})
        if "stream" in entry:
            value = entry["stream"]["dict"]
        else:
            value = entry.get("value")
        if not isinstance(value, dict):
            print(n, fmt(value))
            continue
        raw = raw_entries(data, n)
        if raw is None:
            print(n, "MISMATCH no dictionary in the bytes")
            continue
        raw = [(k, v) for k, v in raw if k != "/Length"]
        keys = [k for k in value if k != "/Length"]
        # qpdf leaves out a key whose value is (a reference to) null; the bytes keep it.
        missing = [k for k, v in raw if k not in value]
        if sorted(k for k, _ in raw if k in value) != sorted(keys) or \
                any(not re.fullmatch(r"\d+ \d+ R", v) for k, v in raw if k in missing):
            print(n, "MISMATCH", sorted(keys), raw)
            continue
        print(n, " ".join(k + "=" + (fmt(value[k]) if k in value else re.sub(r"\s+", " ", v)) for k, v in raw))


def main():
    if sys.argv[1] == "dict":
        show(sys.argv[2], [int(x) for x in sys.argv[3:]])
    elif sys.argv[1] == "flate":
        sys.stdout.write(zlib.compress(bytes.fromhex(sys.argv[2])).hex())
    elif sys.argv[1] == "png":
        data, row = bytes.fromhex(sys.argv[2]), int(sys.argv[3])
        out, prev = bytearray(), bytes(row)
        for start in range(0, len(data), row):
            line = data[start:start + row]
            out.append(2)
            out.extend((a - b) & 0xFF for a, b in zip(line, prev))
            prev = line
        sys.stdout.write(zlib.compress(bytes(out)).hex())


if __name__ == "__main__":
    main()
