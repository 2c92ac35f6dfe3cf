"""Compares the annotation dictionaries of two files as qpdf reads them.

Usage: pdfannotation_textmarkup_entries.py before.pdf after.pdf

For every annotation of every page (matched by page and position), every entry of the
first file's dictionary must be in the second file's with an equal value: numbers within
1e-4, references only as references (object numbers change when a file is written anew),
everything else exactly. Prints one line per difference and then "compared N", N the
count of annotations compared.
"""
import json
import subprocess
import sys


def load(path):
    out = subprocess.run(["qpdf", "--json", "--json-stream-data=none", path], capture_output=True, check=True).stdout
    j = json.loads(out)
    objs = j["qpdf"][1]
    pages = []
    for page in j["pages"]:
        value = objs["obj:" + page["object"]]["value"]
        annots = value.get("/Annots", [])
        if isinstance(annots, str):
            annots = objs["obj:" + annots]["value"]
        pages.append([objs["obj:" + a]["value"] if isinstance(a, str) else a for a in annots])
    return pages


def is_ref(v):
    return isinstance(v, str) and v.endswith(" R") and v[:1].isdigit()


def same(a, b):
    if is_ref(a) or is_ref(b):
        return is_ref(a) and is_ref(b)
    if isinstance(a, (int, float)) and isinstance(b, (int, float)):
        return abs(a - b) <= 1e-4
    if isinstance(a, list) and isinstance(b, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, dict) and isinstance(b, dict):
        return a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    return a == b


def main(before, after):
    a, b = load(before), load(after)
    n = 0
    if len(a) != len(b):
        print("pages %d and %d" % (len(a), len(b)))
    for p, (pa, pb) in enumerate(zip(a, b)):
        if len(pa) != len(pb):
            print("page %d: annotations %d and %d" % (p, len(pa), len(pb)))
        for i, (da, db) in enumerate(zip(pa, pb)):
            n += 1
            for key, value in da.items():
                if key not in db:
                    print("page %d annot %d: %s missing" % (p, i, key))
                elif not same(value, db[key]):
                    print("page %d annot %d: %s %r became %r" % (p, i, key, value, db[key]))
    print("compared %d" % n)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
