#!/usr/bin/python3
"""Writes the seed corpus of ren_content_fuzz (corpus/ren_content/).

    /usr/bin/python3 make_ren_content_seeds.py

The input: a flag byte (low 6 bits the skipped content, 0x40 overprint simulation, 0x80 a
knockout page group), a size byte (low 6 bits the width above 10 pixels, the top two bits
0 gray, 1 RGB, 2 CMYK), then the page's content stream.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "ren_content")

SEEDS = {
    "fill-stroke": (0x00, 0x5E, "1 0 0 rg 0 0 1 RG 3 w 5 5 20 15 re B 0 0 1 rg 20 10 m 35 28 l 38 2 l h f*"),
    "translucent-pair": (0x00, 0x5E, "/A gs 1 0 0 rg 0 0 1 RG 4 w 5 5 25 15 re B"),
    "clips": (0x00, 0x4A, "q 0 0 20 20 re W n 0 g 0 0 40 30 re f Q q 5 5 m 30 25 l 35 5 l h W* n 1 g 0 0 40 30 re f Q"),
    "forms": (0x00, 0x5E, "/F Do /I Do q 0.5 0 0 0.5 10 5 cm /G Do Q /H Do"),
    "self-form": (0x00, 0x50, "/R Do"),
    "soft-masks": (0x00, 0x5E, "/M gs 0 0 1 rg 0 0 40 30 re f /L gs 1 0 0 rg 0 0 20 30 re f /N gs /K gs 0 g 0 0 5 5 re f"),
    "self-mask": (0x00, 0x50, "/S gs 0 0 1 rg 0 0 40 30 re f"),
    "blend-transfer": (0x40, 0x9E, "/B gs /O gs 1 0 0 0 k 0 0 30 30 re f /T gs 0.5 g 5 5 10 10 re f /U gs 0 1 0 rg 10 10 20 5 re f"),
    "patterns": (0x00, 0x5E, "/Pattern cs /P scn 0 0 20 30 re f /Q scn 20 0 20 30 re f /Pattern CS /P SCN 4 w 5 5 m 35 25 l S"),
    "text-clip": (0x00, 0x4A, "BT 3 Tr ET 0 g 0 0 40 30 re f BT /F1 12 Tf 7 Tr (x) Tj ET"),
    "skipped": (0x3F, 0x5E, "/F Do /G Do 0 g 0 0 40 30 re f /M gs q 0 0 5 5 re W n Q"),
    "knockout-page": (0x80, 0x1E, "/A gs 0 g 0 0 30 20 re f 0.5 g 10 10 30 20 re f /J Do"),
    "unbalanced": (0x00, 0x0A, "Q Q q q q 1 0 0 1 5 5 cm 0 g 0 0 4 4 re f Q"),
    "empty": (0x00, 0x00, ""),
}

os.makedirs(OUT, exist_ok=True)
for name, (flags, size, content) in SEEDS.items():
    with open(os.path.join(OUT, name + ".bin"), "wb") as out:
        out.write(bytes([flags, size]) + content.encode("latin-1"))
