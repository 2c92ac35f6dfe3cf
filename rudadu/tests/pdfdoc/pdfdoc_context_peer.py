#!/usr/bin/env python3
"""The public peers' view of the forms, patterns and soft masks the context tests read and
write.

  pdfdoc_context_peer.py resources FILE.pdf
      for page 1's /XObject forms, /Pattern patterns and /ExtGState soft masks, one line
      each, read from `qpdf --json`, in the form the test prints its getters:
        XObject/NAME bbox=L B R T matrix=A B C D E F options=N cs=NAME|none
        Pattern/NAME tiling colored=0|1 type=N bbox=... step=W H matrix=...
        Pattern/NAME shading matrix=... shading=OBJ
        ExtGState/NAME subtype=0|1 bc=V,V,...|none tr=OBJ|none group=OBJ
  pdfdoc_context_peer.py objects FILE.pdf N...
      one line per object N: "N VALUE", VALUE the object as `qpdf --json` gives it (compact,
      keys sorted; a stream's dictionary without /Length, then " data=HEX" of its decoded
      data)
  pdfdoc_context_peer.py order FILE.pdf N...
      one line per object N: "N KEY,KEY,..." its dictionary's keys in the order the file's
      bytes hold them (the file written without object streams)
  pdfdoc_context_peer.py probe FILE.pdf X,Y...
      page 1 drawn by `mutool draw -r 72`, one line per point (user space, origin bottom
      left): "X,Y R G B"
"""
import base64
import json
import os
import re
import subprocess
import sys
import tempfile


def qpdf_objects(path, level="none"):
    out = subprocess.run(["qpdf", "--json", "--json-stream-data=inline", "--decode-level=" + level, path],
                         check=True, capture_output=True).stdout
    return json.loads(out)["qpdf"][1]


def number(ref):
    m = re.fullmatch(r"(\d+) 0 R", ref) if isinstance(ref, str) else None
    return int(m.group(1)) if m else 0


def resolve(objs, value):
    if isinstance(value, str) and re.fullmatch(r"\d+ \d+ R", value):
        entry = objs.get("obj:" + value, {})
        if "stream" in entry:
            return entry["stream"]["dict"]
        return entry.get("value")
    return value


def f(x):
    return "%.2f" % float(x)


def is_number(x):
    return isinstance(x, (int, float)) and not isinstance(x, bool)


def rect(objs, value):
    a = resolve(objs, value)
    if not isinstance(a, list):
        return "0.00 0.00 0.00 0.00"
    v = [float(resolve(objs, x)) if is_number(resolve(objs, x)) else 0.0 for x in a[:4]]
    v += [0.0] * (4 - len(v))
    return " ".join(f(x) for x in (min(v[0], v[2]), min(v[1], v[3]), max(v[0], v[2]), max(v[1], v[3])))


def matrix(objs, value):
    a = resolve(objs, value)
    if not isinstance(a, list) or len(a) != 6 or not all(is_number(resolve(objs, x)) for x in a):
        a = [1, 0, 0, 1, 0, 0]
    return " ".join(f(resolve(objs, x)) for x in a)


def resources(path):
    objs = qpdf_objects(path)
    pages = json.loads(subprocess.run(["qpdf", "--json", "--json-key=pages", path], check=True,
                                      capture_output=True).stdout)["pages"]
    page = resolve(objs, pages[0]["object"])
    res = resolve(objs, page["/Resources"])
    for name, ref in sorted(resolve(objs, res.get("/XObject", {})).items()):
        d = resolve(objs, ref)
        group = resolve(objs, d.get("/Group"))
        options = 0
        cs = "none"
        if isinstance(group, dict) and group.get("/S") == "/Transparency":
            options = (1 if group.get("/I") is True else 0) + (2 if group.get("/K") is True else 0)
            if isinstance(group.get("/CS"), str):
                cs = group["/CS"].lstrip("/")
        print("XObject%s bbox=%s matrix=%s options=%d cs=%s" % (name, rect(objs, d.get("/BBox")),
                                                              matrix(objs, d.get("/Matrix")), options, cs))
    for name, ref in sorted(resolve(objs, res.get("/Pattern", {})).items()):
        d = resolve(objs, ref)
        if d.get("/PatternType") == 1:
            t = d.get("/TilingType")
            print("Pattern%s tiling colored=%d type=%d bbox=%s step=%s %s matrix=%s" % (
                name, 0 if d.get("/PaintType") == 2 else 1, t if t in (1, 2, 3) else 1,
                rect(objs, d.get("/BBox")), f(d.get("/XStep", 0)), f(d.get("/YStep", 0)),
                matrix(objs, d.get("/Matrix"))))
        else:
            print("Pattern%s shading matrix=%s shading=%d" % (name, matrix(objs, d.get("/Matrix")),
                                                             number(d.get("/Shading"))))
    for name, ref in sorted(resolve(objs, res.get("/ExtGState", {})).items()):
        gs = resolve(objs, ref)
        mask = resolve(objs, gs.get("/SMask"))
        if not isinstance(mask, dict):
            continue
        bc = resolve(objs, mask.get("/BC"))
        tr = mask.get("/TR")
        print("ExtGState%s subtype=%d bc=%s tr=%s group=%d" % (
            name, 1 if mask.get("/S") == "/Luminosity" else 0,
            ",".join(f(x) for x in bc) if isinstance(bc, list) else "none",
            str(number(tr)) if number(tr) else "none", number(mask.get("/G"))))


def objects(path, numbers):
    found = qpdf_objects(path)
    decoded = qpdf_objects(path, "generalized")
    for n in numbers:
        entry = found.get("obj:%s 0 R" % n)
        if entry is None:
            print(n, "MISSING")
        elif "stream" in entry:
            d = dict(entry["stream"]["dict"])
            d.pop("/Length", None)
            data = base64.b64decode(decoded["obj:%s 0 R" % n]["stream"].get("data", ""))
            print(n, json.dumps(d, sort_keys=True, separators=(",", ":")), "data=" + data.hex())
        else:
            print(n, json.dumps(entry["value"], sort_keys=True, separators=(",", ":")))


def order(path, numbers):
    data = open(path, "rb").read()
    for n in numbers:
        m = re.search(rb"(?:^|[\r\n])%d 0 obj\s*<<(.*?)(?:>>\s*(?:stream|endobj))" % n, data, re.S)
        if not m:
            print(n, "MISSING")
            continue
        body = m.group(1)
        # Top-level keys only: skip nested dictionaries and arrays.
        keys, depth, i = [], 0, 0
        while i < len(body):
            c = body[i:i + 1]
            if body[i:i + 2] == b"<<":
                depth += 1
                i += 2
                continue
            if body[i:i + 2] == b">>":
                depth -= 1
                i += 2
                continue
            if c == b"[":
                depth += 1
            elif c == b"]":
                depth -= 1
            elif c == b"/" and depth == 0:
                k = re.match(rb"/([^\s/\[\]<>()]+)", body[i:])
                keys.append(k.group(1).decode())
                i += len(k.group(0))
                # The value: a name, a number, a reference, or a nested structure.
                v = re.match(rb"\s*(/[^\s/\[\]<>()]+|\d+ \d+ R|[-+.\d]+|true|false|null)", body[i:])
                if v:
                    i += len(v.group(0))
                continue
            i += 1
        print(n, ",".join(keys))


def probe(path, points):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "page.pnm")
        subprocess.run(["mutool", "draw", "-q", "-r", "72", "-c", "rgb", "-o", out, path, "1"], check=True,
                       capture_output=True)
        raw = open(out, "rb").read()
        m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", raw)
        w, h = int(m.group(1)), int(m.group(2))
        pixels = raw[m.end():]
        for p in points:
            x, y = (int(float(v)) for v in p.split(","))
            row = h - 1 - y
            i = (row * w + x) * 3
            print(p, pixels[i], pixels[i + 1], pixels[i + 2])


def main():
    mode, path = sys.argv[1], sys.argv[2]
    if mode == "resources":
        resources(path)
    elif mode == "objects":
        objects(path, [int(n) for n in sys.argv[3:]])
    elif mode == "order":
        order(path, [int(n) for n in sys.argv[3:]])
    elif mode == "probe":
        probe(path, sys.argv[3:])


if __name__ == "__main__":
    main()
