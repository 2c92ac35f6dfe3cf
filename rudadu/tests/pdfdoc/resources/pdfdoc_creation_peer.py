#!/usr/bin/env python3
"""The public peers' view of the functions and shadings the creation tests write.

  pdfdoc_creation_peer.py objects FILE.pdf N...
      one line per object N: "N VALUE" with VALUE the object as `qpdf --json` gives it
      (compact, keys sorted; for a stream its dictionary without /Length, then
      " data=HEX" of the data qpdf decodes, which `mutool show -b` must give alike, else
      MISMATCH)
  pdfdoc_creation_peer.py order FILE.pdf N...
      one line per object N: "N KEY,KEY,..." the keys of its dictionary in the order the
      file's bytes hold them (the file written without object streams)
  pdfdoc_creation_peer.py probe FILE.pdf X,Y...
      page 1 drawn by `mutool draw -r 72`, one line per point (PDF user space, origin
      bottom left): "X,Y R G B"
"""
import base64
import json
import os
import re
import subprocess
import sys
import tempfile


def qpdf_objects(path, level):
    out = subprocess.run(["qpdf", "--json", "--json-stream-data=inline", "--decode-level=" + level, path],
                         check=True, capture_output=True).stdout
    return json.loads(out)["qpdf"][1]


def objects(path, numbers):
    # The dictionaries as written (with their Filter), the data decoded.
    found = qpdf_objects(path, "none")
    decoded = qpdf_objects(path, "generalized")
    for n in numbers:
        entry = found.get("obj:%s 0 R" % n)
        if entry is None:
            print(n, "MISSING")
            continue
        if "stream" in entry:
            d = dict(entry["stream"]["dict"])
            d.pop("/Length", None)
            data = base64.b64decode(decoded["obj:%s 0 R" % n]["stream"].get("data", ""))
            theirs = subprocess.run(["mutool", "show", "-b", path, str(n)], check=True,
                                    capture_output=True).stdout
            print(n, json.dumps(d, sort_keys=True, separators=(",", ":")),
                  "data=" + (data.hex() if theirs == data else "MISMATCH"))
        else:
            print(n, json.dumps(entry["value"], sort_keys=True, separators=(",", ":")))


TOKEN = re.compile(rb"\s*(<<|>>|\[|\]|/[^\s/\[\]<>()%]*|\((?:\\.|[^\\)])*\)|<[0-9a-fA-F\s]*>|[^\s/\[\]<>()%]+)")


def order(path, numbers):
    raw = open(path, "rb").read()
    for n in numbers:
        m = re.search(rb"(?<![0-9])%d 0 obj\s*<<" % int(n), raw)
        if not m:
            print(n, "MISSING")
            continue
        pos, depth, tokens = m.end(), 1, []
        while depth > 0:
            t = TOKEN.match(raw, pos)
            if not t:
                break
            pos = t.end()
            word = t.group(1)
            if word in (b"<<", b"["):
                if depth == 1:
                    tokens.append(b"{}")
                depth += 1
            elif word in (b">>", b"]"):
                depth -= 1
            elif depth == 1:
                tokens.append(word)
        # A reference is three words and one value.
        values = []
        for word in tokens:
            if word == b"R" and len(values) >= 2:
                values[-2:] = [values[-2] + b" " + values[-1] + b" R"]
            else:
                values.append(word)
        print(n, ",".join(v.decode("latin-1") for v in values[0::2]))


def probe(path, points):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "page.pnm")
        subprocess.run(["mutool", "draw", "-q", "-r", "72", "-c", "rgb", "-o", out, path, "1"], check=True,
                       capture_output=True)
        with open(out, "rb") as f:
            raw = f.read()
    # P6 WIDTH HEIGHT MAX, then the samples.
    fields = []
    pos = 0
    while len(fields) < 4:
        while raw[pos:pos + 1].isspace():
            pos += 1
        if raw[pos:pos + 1] == b"#":
            pos = raw.index(b"\n", pos)
            continue
        start = pos
        while not raw[pos:pos + 1].isspace():
            pos += 1
        fields.append(raw[start:pos])
    pos += 1
    width, height = int(fields[1]), int(fields[2])
    for point in points:
        x, y = (float(v) for v in point.split(","))
        px, py = int(x), height - 1 - int(y)
        i = pos + 3 * (py * width + px)
        print(point, raw[i], raw[i + 1], raw[i + 2])


def main():
    if sys.argv[1] == "objects":
        objects(sys.argv[2], sys.argv[3:])
    elif sys.argv[1] == "order":
        order(sys.argv[2], sys.argv[3:])
    else:
        probe(sys.argv[2], sys.argv[3:])


if __name__ == "__main__":
    main()
