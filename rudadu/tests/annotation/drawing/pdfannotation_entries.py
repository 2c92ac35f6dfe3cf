"""Compares the annotation dictionaries of two files page by page, as qpdf --json shows
them: the same keys, and the same values (numbers compared as numbers, references to
other objects only by their presence, a border style's default /S /S as absent). Prints "annotations N same" or the differences.

Usage: pdfannotation_entries.py ORIGINAL STORED
"""
import json
import subprocess
import sys

# Entries that refer to objects the copy holds anew (compared by presence only).
REFERENCES = {"/P", "/AP", "/Popup", "/IRT", "/Parent"}


def load(path):
    out = subprocess.run(["qpdf", "--json", path], check=True, capture_output=True).stdout
    data = json.loads(out)
    objects = data["qpdf"][1]
    annots = []
    for page in data["pages"]:
        value = objects["obj:" + page["object"]]["value"]
        refs = value.get("/Annots", [])
        if isinstance(refs, str):
            refs = objects["obj:" + refs]["value"]
        for ref in refs:
            annots.append(objects["obj:" + ref]["value"])
    return annots


def normalised(key, value):
    # A border style writes its style only when it is not the default solid one.
    if key == "/BS" and isinstance(value, dict) and value.get("/S") == "/S":
        value = {k: v for k, v in value.items() if k != "/S"}
    return value


def same(a, b):
    if isinstance(a, bool) or isinstance(b, bool):
        return a == b
    if isinstance(a, (int, float)) and isinstance(b, (int, float)):
        return abs(a - b) <= 1e-6 * max(1.0, abs(a))
    if isinstance(a, list) and isinstance(b, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, dict) and isinstance(b, dict):
        return a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    return a == b


def main():
    before, after = load(sys.argv[1]), load(sys.argv[2])
    problems = []
    if len(before) != len(after):
        problems.append("counts %d %d" % (len(before), len(after)))
    for i, (a, b) in enumerate(zip(before, after)):
        if set(a) != set(b):
            problems.append("%d: keys %s against %s" % (i, sorted(set(a) - set(b)), sorted(set(b) - set(a))))
        for key in sorted(set(a) & set(b) - REFERENCES):
            if not same(normalised(key, a[key]), normalised(key, b[key])):
                problems.append("%d: %s %r against %r" % (i, key, a[key], b[key]))
    if problems:
        print("\n".join(problems))
    else:
        print("annotations %d same" % len(before))


if __name__ == "__main__":
    main()
