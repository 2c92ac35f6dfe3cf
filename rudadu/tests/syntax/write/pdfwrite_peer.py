#!/usr/bin/env python3
"""Peer checks of files the writer tests make.

  json PDF EXPECTED [PASSWORD]  compares the objects named in EXPECTED (a JSON object of
                                "obj:N G R" keys and "trailer") with what qpdf reads;
                                prints OK or the differences
  xrefstm PDF                   decodes the cross-reference stream that startxref names
                                and prints W, Index and the entries as JSON
"""
import json
import re
import subprocess
import sys
import zlib


def qpdf_objects(path, password):
    cmd = ["qpdf", "--json=2", "--json-key=qpdf", "--decode-level=none"]
    if password is not None:
        cmd.append("--password=" + password)
    cmd.append(path)
    out = subprocess.run(cmd, capture_output=True, text=True)
    if out.returncode not in (0, 3):
        print("qpdf failed:", out.stderr)
        sys.exit(2)
    return json.loads(out.stdout)["qpdf"][1]


def cmd_json(path, expected_path, password=None):
    with open(expected_path) as f:
        expected = json.load(f)
    actual = qpdf_objects(path, password)
    bad = []
    for key, value in expected.items():
        got = actual.get(key)
        if got is None:
            bad.append("missing " + key)
            continue
        if key != "trailer" and "stream" in got and "stream" in value:
            got = {"stream": {"dict": got["stream"]["dict"]}}
        if got != value:
            bad.append("%s: expected %s, got %s" % (key, json.dumps(value, sort_keys=True),
                                                      json.dumps(got, sort_keys=True)))
    print("OK" if not bad else "\n".join(bad))


def unpredict_png(raw, columns):
    """Undoes the PNG predictors (one filter-type byte before each row of 8-bit samples)."""
    out = bytearray()
    above = bytearray(columns)
    for i in range(0, len(raw) - columns, columns + 1):
        kind, row = raw[i], bytearray(raw[i + 1:i + 1 + columns])
        for k in range(columns):
            a = row[k - 1] if k else 0
            b = above[k]
            c = above[k - 1] if k else 0
            if kind == 1:
                row[k] = (row[k] + a) & 0xFF
            elif kind == 2:
                row[k] = (row[k] + b) & 0xFF
            elif kind == 3:
                row[k] = (row[k] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[k] = (row[k] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        out += row
        above = row
    return bytes(out)


def cmd_xrefstm(path):
    data = open(path, "rb").read()
    start = int(re.findall(rb"startxref\s+(\d+)", data)[-1])
    m = re.compile(rb"(\d+) (\d+) obj\s*<<(.*?)>>\s*stream\r?\n", re.S).match(data, start)
    if not m:
        print(json.dumps({"error": "no stream at %d" % start}))
        return
    d = m.group(3)
    length = int(re.search(rb"/Length (\d+)", d).group(1))
    widths = [int(x) for x in re.search(rb"/W \[([^\]]*)\]", d).group(1).split()]
    index_m = re.search(rb"/Index \[([^\]]*)\]", d)
    index = [int(x) for x in index_m.group(1).split()] if index_m else None
    raw = zlib.decompress(data[m.end():m.end() + length])
    predictor = re.search(rb"/Predictor (\d+)", d)
    columns = re.search(rb"/Columns (\d+)", d)
    if predictor and int(predictor.group(1)) >= 10:
        raw = unpredict_png(raw, int(columns.group(1)) if columns else 1)
    step = sum(widths)
    entries = []
    for i in range(0, len(raw) - step + 1, step):
        row = raw[i:i + step]
        fields = []
        k = 0
        for w in widths:
            fields.append(int.from_bytes(row[k:k + w], "big") if w else 0)
            k += w
        entries.append(fields)
    print(json.dumps({"number": int(m.group(1)), "W": widths, "Index": index,
                      "Predictor": int(predictor.group(1)) if predictor else None,
                      "Columns": int(columns.group(1)) if columns else None,
                      "entries": entries, "rest": len(raw) % step}))


if __name__ == "__main__":
    if sys.argv[1] == "json":
        cmd_json(*sys.argv[2:])
    elif sys.argv[1] == "xrefstm":
        cmd_xrefstm(sys.argv[2])
    else:
        sys.exit("unknown command")
