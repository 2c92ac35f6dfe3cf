#!/usr/bin/python3
"""The peers' view of a file's images and XObjects, for the resource tests.

    pdfcontext_resources_peer.py images FILE     one line per image row of `pdfimages
                                                 -list` that names an object: TYPE OBJ GEN
                                                 (TYPE image, mask, smask or stencil; a mask
                                                 or smask row names the image it belongs to)
    pdfcontext_resources_peer.py xobjects FILE   one line per stream that qpdf --json shows
                                                 with an XObject subtype, or without one but
                                                 with an array BBox or an integer Width:
                                                 OBJ GEN KIND (KIND form, image, stencil, or
                                                 other for another subtype); patterns
                                                 are left out
"""
import json
import subprocess
import sys


def images(path):
    out = subprocess.run(["pdfimages", "-list", path], capture_output=True, text=True, check=True).stdout
    for line in out.splitlines()[2:]:
        fields = line.split()
        if len(fields) < 12 or fields[10] == "[inline]":
            continue
        print(fields[2], fields[10], fields[11])


def xobjects(path):
    out = subprocess.run(["qpdf", "--json=2", "--json-key=qpdf", path], capture_output=True, text=True).stdout
    objects = json.loads(out)["qpdf"][1]
    for key, value in objects.items():
        if not key.startswith("obj:") or "stream" not in value:
            continue
        number, generation = key[4:].split()[:2]
        entries = value["stream"].get("dict", {})
        if "/PatternType" in entries:
            continue  # a tiling pattern has a BBox too, but is no XObject
        subtype = entries.get("/Subtype")
        if subtype == "/Form":
            kind = "form"
        elif subtype == "/Image":
            kind = "stencil" if entries.get("/ImageMask") is True else "image"
        elif isinstance(subtype, str) and subtype.startswith("/"):
            if entries.get("/Type") != "/XObject":
                continue
            kind = "other"
        elif isinstance(entries.get("/BBox"), list):
            kind = "form"
        elif isinstance(entries.get("/Width"), int):
            kind = "stencil" if entries.get("/ImageMask") is True else "image"
        else:
            continue
        print(number, generation, kind)


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("images", "xobjects"):
        print(__doc__, file=sys.stderr)
        return 2
    {"images": images, "xobjects": xobjects}[sys.argv[1]](sys.argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main())
