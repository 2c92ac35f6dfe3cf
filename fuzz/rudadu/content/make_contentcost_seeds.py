#!/usr/bin/env python3
"""Writes the seeds of the costly content shapes into corpus/pdfcontent/ and
corpus/colorchecker/: the chain of forms each painting the next four times (/Rep in
both targets' resources), deeply nested BT, BDC, BMC and BX, and one image drawn many
times. Each stays under the 64 KB the colour-checker target reads. Run from this folder;
the seeds are committed beside it."""
import os

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

NESTED = 9000
SEEDS = {
    "cost-repeat-chain": "q /Rep Do Q /Rep Do",
    "cost-nested-bt": "BT " * NESTED + "0 0 1 1 re f " + "ET " * NESTED,
    "cost-nested-bdc": "/P << /MCID 0 >> BDC " * 2500 + "0 0 1 1 re f " + "EMC " * 2500,
    "cost-nested-bmc": "/P BMC " * 4000 + "0 0 1 1 re f " + "EMC " * 4000,
    "cost-nested-bx": "BX " * NESTED + "0 0 1 1 re f " + "EX " * NESTED,
}
IMAGES = {"pdfcontent": "/Im Do ", "colorchecker": "/Rgb Do "}


def main():
    for target, draw in IMAGES.items():
        out = os.path.join(HERE, "corpus", target)
        os.makedirs(out, exist_ok=True)
        seeds = dict(SEEDS)
        seeds["cost-image-drawn-often"] = "q " + draw * 2000 + "Q"
        for name, content in seeds.items():
            assert len(content) < 65536, name
            with open(os.path.join(out, name), "wb") as f:
                f.write(content.encode("latin-1"))


if __name__ == "__main__":
    main()
