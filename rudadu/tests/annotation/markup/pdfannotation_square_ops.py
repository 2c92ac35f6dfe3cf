"""Prints the normal appearance of every annotation of a file, page by page, as qpdf reads it.

Reads `qpdf --json --json-stream-data=inline` and writes, for each annotation in the order of
the pages' Annots, a line "annot" and then one line per content operator: its operands and
the operator separated by single spaces, numbers as "%.6g". An annotation without a normal
appearance gives "annot" and "none". A form that only draws another ("/Name Do") is followed
into it.
"""
import base64
import json
import re
import subprocess
import sys

TOKEN = re.compile(rb"\[|\]|/[^\s/\[\]()<>]*|\([^)]*\)|[^\s/\[\]()<>]+")


def number(token):
    try:
        return "%.6g" % float(token)
    except ValueError:
        return None


def operators(data):
    lines, operands = [], []
    for raw in TOKEN.findall(data):
        token = raw.decode("latin-1")
        n = number(token)
        if n is not None:
            operands.append(n)
        elif token in ("[", "]") or token.startswith("/") or token.startswith("("):
            operands.append(token)
        else:
            lines.append(" ".join(operands + [token]))
            operands = []
    return lines


def main(path):
    out = subprocess.run(["qpdf", "--json", "--json-stream-data=inline", path], check=True,
                         capture_output=True).stdout
    objects = json.loads(out)["qpdf"][1]

    def value(ref):
        entry = objects.get("obj:" + ref)
        if entry is None:
            return None
        return entry.get("value", entry.get("stream"))

    def stream_lines(ref, depth=0):
        stream = objects["obj:" + ref]["stream"]
        lines = operators(base64.b64decode(stream["data"]))
        xobjects = stream["dict"].get("/Resources", {})
        if isinstance(xobjects, str):
            xobjects = value(xobjects)
        xobjects = xobjects.get("/XObject", {}) if xobjects else {}
        if isinstance(xobjects, str):
            xobjects = value(xobjects)
        if depth < 4 and len(lines) >= 1 and lines[-1].endswith(" Do"):
            name = lines[-1].split()[0]
            if name in xobjects:
                return lines + stream_lines(xobjects[name], depth + 1)
        return lines

    for page in json.loads(out)["pages"]:
        for ref in value(page["object"]).get("/Annots", []):
            annot = value(ref)
            print("annot")
            ap = annot.get("/AP")
            normal = ap.get("/N") if ap else None
            if not isinstance(normal, str):
                print("none")
                continue
            for line in stream_lines(normal):
                print(line)


if __name__ == "__main__":
    main(sys.argv[1])
