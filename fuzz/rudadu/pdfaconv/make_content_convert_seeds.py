#!/usr/bin/python3
"""Writes the seed corpus of pdfa_content_convert_fuzz: each seed is a 16-bit
little-endian length, that many bytes of resource dictionary (none: the shell's own
resources), then the page content.

    /usr/bin/python3 fuzz/rudadu/pdfaconv/make_content_convert_seeds.py
"""
import os
import struct

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(HERE, "corpus", "pdfa_content_convert")

DEEP_Q = "q " * 60 + "0 0 1 1 re f " + "Q " * 60
DEEP_MC = "".join("/L%d BMC " % i for i in range(52)) + "0 0 1 1 re f " + "EMC " * 52
SEEDS = {
    "cm_limits": ("", "1 0 0 1 40000 0 cm 1 0 0 1 1000000000000 0 cm 1 0 0 1 100000000000000000000 0 cm 0 0 1 1 re f"),
    "cm_huge": ("", "1 0 0 1 " + "9" * 320 + " 0 cm 0 0 1 1 re f"),
    "operands": ("", "40000 0 m 3000000000 -40000 l 99999 w S 0 0 50000 10 re f"),
    "tz": ("", "40000 Tz q 200 Tz Q BT /F1 12 Tf (x) Tj ET"),
    "nesting": ("", "\x01 q q 0 0 10 10 re f Q 0 0 50 50 re W n q 1 0 0 rg 0 0 5 5 re f Q Q " + DEEP_Q),
    "marked": ("", DEEP_MC + "/OC /MC0 BDC 0 0 1 1 re f EMC /P << /MCID 0 >> BDC EMC /Artifact << /MCID 3 >> BDC EMC "
               "/Span << /MCID 1 /Lang (de) >> BDC EMC /AF [<< /Type /Filespec /F (a) >>] BDC EMC EMC EMC"),
    "xobjects": ("", "/T gs q 10 0 0 10 0 0 cm /Im Do Q /Fm Do /Self Do /Pattern cs /P1 scn 0 0 9 9 re f"),
    "colours": ("", "1 0 0 rg 0 0 1 RG 0.5 g /DeviceCMYK cs 0 1 0 0 sc 0 0 5 5 re B"),
    "own_resources": ("<< /ExtGState << /G << /ca 0.2 /TR /Identity >> >> /Properties << /P << /MCID 5 >> >> >>",
                      "/G gs /P /P BDC 0 0 1 1 re f EMC"),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, (resources, content) in SEEDS.items():
        data = resources.encode("latin-1")
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(struct.pack("<H", len(data)) + data + content.encode("latin-1"))


if __name__ == "__main__":
    main()
