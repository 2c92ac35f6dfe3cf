#!/usr/bin/python3
"""Writes the seeds of pdfa_transparency_fuzz into fuzz/rudadu/corpus/pdfa_transparency.

Each seed is a 16-bit little-endian length, that many bytes of a resource dictionary
(none: the target's own), then the page content.
"""
import hashlib
import os
import struct

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(HERE, "corpus", "pdfa_transparency")

LONG = b"L" * 200
HASHED = hashlib.sha1(LONG).hexdigest()[:8].encode()

SEEDS = {
    "fills": b"/H gs 1 0 0 rg 0 0 10 10 re f 20 20 5 5 re f* /M gs 0 0 1 rg 5 5 5 5 re B*",
    "strokes": b"/H gs 0 0 1 RG 2 w 0 0 m 100 0 l S 3 J 10 0 m 10 90 l S 0 0 m 50 50 l S",
    "invisible": b"/Z gs 0 0 10 10 re W B 0 0 5 5 re f 0 0 m 1 0 l S /G Do",
    "forms": b"/H gs /G Do /S Do /C Do /Oc Do q /Z gs /G Do Q",
    "images": b"/Im Do 1 0 0 rg /H gs /Mk Do /" + LONG + b" Do /" + HASHED + b" Do /Nope Do",
    "pattern": b"/Pattern cs /P scn /H gs 0 0 5 5 re f 0 0 5 5 re B",
    "inline": b"BI /W 2 /H 1 /CS /Ix /BPC 8 ID \x00\x01 EI BI /W 3 /H 1 /CS /G /BPC 8 /F /AHx ID 10> EI "
              b"BI /W 1 /H 1 /CS /Cs /BPC 8 /I true ID \x01\x02\x03 EI /H gs BI /W 8 /H 1 /IM true ID \xaa EI",
    "marked": b"/A BMC /Z gs /G Do EMC EMC /OC /X BDC 0 0 1 1 re f EMC",
    "limits": b"40000 w 0 0 m 40000 -40000 l S /H gs 0 0 40000 40000 re f",
}

OWN = {
    "own_resources": (b"<< /ExtGState << /A << /ca 0.2 /BM /Screen >> >> /XObject << /F 9 0 R >> >>",
                      b"/A gs 0.5 g 0 0 10 10 re f /F Do"),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, content in SEEDS.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(struct.pack("<H", 0) + content)
    for name, (resources, content) in OWN.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(struct.pack("<H", len(resources)) + resources + content)


if __name__ == "__main__":
    main()
