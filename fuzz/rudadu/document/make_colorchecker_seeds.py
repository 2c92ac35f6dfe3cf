#!/usr/bin/env python3
"""Writes the seed corpus of colorchecker_fuzz into corpus/colorchecker/: page content
over the target's fixed resources (its first 48 bytes are also the images' samples).
Run from this folder; the seeds are committed beside it."""
import os

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

SEEDS = {
    "grey-paths": "0.5 g 0.5 0.5 0.5 rg 0 0 0 1 k 0.2 0.2 0.2 0 K 0 0 10 10 re f",
    "colour-rgb": "0.5 0.5 0.51 rg 0 0 1 1 re f",
    "spaces": "/L cs 50 0 0 sc /C cs 0.3 0.3 0.3 sc /S cs 0 sc /N cs 0.5 0.5 sc /CS1 cs 1 sc 0 0 1 1 re f",
    "forms": "q /Fm Do Q /Self Do /Hid Do /Chain Do",
    "patterns": "/Pattern cs /P2 scn 0 0 1 1 re f /Self scn /PChain scn /CS0 cs 0.5 0.5 0.5 /P1 scn /P cs /Sp scn",
    "images": "\x80\x80\x80\x40\x40\x40\x00\x00\x00\x01\x02\x03 /Rgb Do /Lab Do /Idx Do /Sep Do /Cmyk Do /Bit Do",
    "inline": "BI /W 2 /H 1 /CS /CS1 /BPC 8 ID \x00\x01 EI BI /W 1 /H 1 /CS /RGB /BPC 8 ID \x10\x10\x10 EI",
    "shading": "/Off BDC /Sh sh EMC",
    "text": "BT /F1 12 Tf 0 0 1 rg (x) Tj [(a) 5 (b)] TJ ET /G1 gs",
}


def main():
    out = os.path.join(HERE, "corpus", "colorchecker")
    os.makedirs(out, exist_ok=True)
    for name, content in SEEDS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(content.encode("latin-1"))


if __name__ == "__main__":
    main()
