#!/usr/bin/env python3
"""Writes the seed corpus of optcontent_fuzz into corpus/optcontent_fuzz/: a choice byte
(colour conversion in the low two bits; structure removal 4, image clipping 8, image
removal 16, mixed raster content 32), the page's resource dictionary behind a 16-bit
little-endian length (empty: the target's default resources over its fixed objects 5 to
13), then the page content. Run from this folder; the seeds are committed."""
import os
import random

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(HERE, "corpus", "optcontent_fuzz")


def seed(choice, content, resources=b""):
    return bytes([choice, len(resources) & 0xFF, len(resources) >> 8]) + resources + content


def seeds():
    yield "gray", seed(3, b"1 0 0 rg 0 0 10 10 re f /CS1 cs 0.5 scn 10 10 10 10 re f 0 0 1 RG 0 0 m 5 5 l S")
    yield "rgb-cmyk", seed(1, b"0.1 0.2 0.3 0.4 k 0 0 9 9 re f /CS2 cs 1 sc 0 0 5 5 re f /CS0 CS 0.2 0.4 0.6 SC")
    yield "cmyk", seed(2, b"0.5 g /CS0 cs 0.3 0.3 0.3 scn 0 0 5 5 re f /CS3 cs 0.5 /P0 scn 0 0 50 50 re f")
    yield "noconv", seed(0, b"/CS0 cs 0.1 0.2 0.3 sc 0 0 10 10 re f /DeviceRGB cs 0.5 0.5 0.5 sc 5 5 5 5 re f")
    yield "pattern", seed(3, b"/Pattern cs /P0 scn 0 0 100 100 re f /P0 scn 0 0 5 5 re f")
    yield "selfform", seed(0, b"/Fx Do /Fe Do /Fa Do q 2 0 0 2 0 0 cm /Fx Do Q")
    yield "structure", seed(4, b"/P << /MCID 0 >> BDC 0 0 1 1 re f EMC /Span << /ActualText (a) /MCID 1 >> BDC "
                               b"EMC /OC /oc BDC EMC /P /MC0 BDC EMC /Artifact BMC EMC /X MP /X << >> DP EMC EMC")
    yield "structure-form", seed(7, b"/Fa Do /P << /MCID 0 >> BDC /Fx Do")
    yield "clip", seed(8, b"q 0 0 50 100 re W n 100 0 0 100 0 0 cm /Im Do Q q 10 0 0 10 900 900 cm /Im Do Q")
    yield "remove-images", seed(16 | 8, b"100 0 0 100 0 0 cm /Im Do")
    yield "mrc", seed(32 | 8, b"200 0 0 100 0 0 cm /Im Do")
    yield "decimals", seed(0, b"0.1234567891 0 0 1 0.5 0 cm 0.00000012 0 10.9876543219 1 re f")
    yield "defaults", seed(0, b"0.2 0.4 0.6 rg 0 0 5 5 re f")
    yield "own-resources", seed(3, b"/F1 Do /CSx cs 1 scn /Pz scn 0 0 1 1 re f",
                                b"<< /XObject << /F1 5 0 R /F2 6 0 R >> /ColorSpace << /CSx /DeviceGray >> "
                                b"/Pattern << /Pz 8 0 R >> >>")
    yield "bad-resources", seed(5, b"/Fx Do /Im Do", b"<< /XObject << /Fx 4 0 R /Im 1 0 R >> /ColorSpace 3 >>")
    yield "saves", seed(7, b"q " * 5000 + b"/Fx Do " + b"Q " * 5100 + b"EMC " * 10)
    rnd = random.Random(104)
    ops = [b"q", b"Q", b"/Fx Do", b"/Im Do", b"/Fa Do", b"/Fe Do", b"1 0 0 rg", b"/CS1 cs 0.5 scn", b"0 0 5 5 re",
           b"f", b"W n", b"/P << /MCID 3 >> BDC", b"EMC", b"/OC /oc BDC", b"2 0 0 2 1 1 cm", b"/Pattern cs /P0 scn"]
    for i in range(6):
        content = b" ".join(rnd.choice(ops) for _ in range(80))
        yield "random%d" % i, seed(rnd.randrange(64), content)


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
