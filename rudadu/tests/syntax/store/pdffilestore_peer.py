#!/usr/bin/env python3
"""Peer checks of the files the storing tests write, through qpdf.

  same A B [PASSWORD_A [PASSWORD_B]]
        the object graphs reachable from the trailers' Root and Info are equal, whatever
        the object numbers (streams compared by decoded data); prints OK or the first
        difference
  kept OLD NEW [EXCEPT ...]
        every object of OLD, except the numbers listed, reads the same in NEW (same
        number, same value, same decoded data); prints OK or the differences
  show PDF N [PASSWORD]
        the object N 0 as qpdf reads it (JSON, stream data decoded)
  hybrid OUT
        writes a hybrid file: a classic table whose trailer names a cross-reference
        stream for the object (the Info dictionary, 6) that lies in an object stream
"""
import json
import re
import subprocess
import sys
import zlib

REF = re.compile(r"^(\d+) (\d+) R$")


def objects(path, password=None):
    cmd = ["qpdf", "--json=2", "--json-key=qpdf", "--json-stream-data=inline", "--decode-level=generalized"]
    if password:
        cmd.append("--password=" + password)
    cmd.append(path)
    out = subprocess.run(cmd, capture_output=True, text=True)
    if out.returncode not in (0, 3):
        print("qpdf failed:", out.stderr.strip())
        sys.exit(2)
    return json.loads(out.stdout)["qpdf"][1]


def canonical(objs):
    """The graph from the trailer's Root and Info with references numbered in the order
    they are first met."""
    order = {}
    bodies = []

    def ref(key):
        if key not in order:
            order[key] = len(order)
            bodies.append(None)
            entry = objs.get("obj:" + key)
            bodies[order[key]] = value(entry)
        return "@%d" % order[key]

    def value(entry):
        if entry is None:
            return None
        if "stream" in entry:
            dictionary = dict(entry["stream"]["dict"])
            for k in ("/Length", "/Filter", "/DecodeParms"):
                dictionary.pop(k, None)
            return {"stream": walk(dictionary), "data": entry["stream"].get("data")}
        return walk(entry.get("value"))

    def walk(v):
        if isinstance(v, str) and REF.match(v):
            return ref(v)
        if isinstance(v, list):
            return [walk(x) for x in v]
        if isinstance(v, dict):
            return {k: walk(v[k]) for k in sorted(v)}
        return v

    trailer = objs["trailer"]["value"]
    roots = {k: walk(trailer.get(k)) for k in ("/Root", "/Info")}
    return json.dumps({"roots": roots, "objects": bodies}, sort_keys=True)


def cmd_same(a, b, pa=None, pb=None):
    ca = canonical(objects(a, pa))
    cb = canonical(objects(b, pb if pb is not None else pa))
    if ca == cb:
        print("OK")
        return
    for i, (x, y) in enumerate(zip(ca, cb)):
        if x != y:
            print("differ at %d: %s | %s" % (i, ca[max(0, i - 80):i + 80], cb[max(0, i - 80):i + 80]))
            return
    print("differ in length: %d %d" % (len(ca), len(cb)))


def cmd_kept(old, new, *exceptions):
    skip = {"obj:%s 0 R" % n for n in exceptions}
    a = objects(old)
    b = objects(new)
    bad = []
    for key, v in a.items():
        if key == "trailer" or key in skip:
            continue
        if b.get(key) != v:
            bad.append("%s: %s -> %s" % (key, json.dumps(v)[:200], json.dumps(b.get(key))[:200]))
    print("OK" if not bad else "\n".join(bad))


def cmd_show(path, n, password=None):
    print(json.dumps(objects(path, password).get("obj:%s 0 R" % n), sort_keys=True))


def cmd_hybrid(out_path):
    content = b"BT /F1 12 Tf 72 712 Td (Hybrid) Tj ET\n"
    info = b"<< /Title (Hybrid) /Producer (peer) >>"
    objstm_data = b"6 0\n" + info
    objstm = zlib.compress(objstm_data)
    bodies = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
        4: b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
        5: b"<< /Type /ObjStm /N 1 /First 4 /Filter /FlateDecode /Length %d >>\nstream\n" % len(objstm)
        + objstm + b"\nendstream",
    }
    out = b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n"
    offsets = {}
    for n in sorted(bodies):
        offsets[n] = len(out)
        out += b"%d 0 obj\n" % n + bodies[n] + b"\nendobj\n"
    # The cross-reference stream: object 6 in object stream 5 at index 0.
    rows = bytes([2, 0, 5, 0])
    data = zlib.compress(rows)
    offsets[7] = len(out)
    out += (b"7 0 obj\n<< /Type /XRef /Size 8 /W [1 2 1] /Index [6 1] /Filter /FlateDecode /Length %d >>\nstream\n"
            % len(data)) + data + b"\nendstream\nendobj\n"
    xref = len(out)
    out += b"xref\n0 8\n0000000000 65535 f\r\n"
    for n in range(1, 8):
        if n == 6:
            out += b"0000000000 00001 f\r\n"
        else:
            out += b"%010d 00000 n\r\n" % offsets[n]
    out += (b"trailer\n<< /Size 8 /Root 1 0 R /Info 6 0 R /XRefStm %d >>\nstartxref\n%d\n%%%%EOF\n"
            % (offsets[7], xref))
    with open(out_path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    commands = {"same": cmd_same, "kept": cmd_kept, "show": cmd_show, "hybrid": cmd_hybrid}
    if len(sys.argv) < 2 or sys.argv[1] not in commands:
        sys.exit("unknown command")
    commands[sys.argv[1]](*sys.argv[2:])
