#!/usr/bin/env python3
"""Writes the seeds of content_extract_fuzz into corpus/content_extract_fuzz/: two bytes
(joining options and flags; rotation, pull and space factor) and the content, some with
their own resources before a zero byte. Run from this folder; the seeds are committed
beside it."""
import os

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

TEXT = ("BT /F1 10 Tf 1 0 0 1 50 700 Tm (Hello) Tj 1 0 0 1 77 700 Tm (world) Tj "
        "[(Ke) -80 (rn) -600 (TJ)] TJ 0 -14 Td 2 Tc 3 Tw 80 Tz (A B) Tj 4 Ts (risen) Tj "
        "1 0 0 1 50 600 Tm (AA) Tj 1 0 0 1 50 600 Tm (AA) Tj (\\200\\201\\202) Tj ET")
SEEDS = {
    "text-join-7": (7, 0x30, TEXT),
    "text-join-8": (8, 0x31, TEXT),
    "text-join-24-ligatures": (24 | 32, 0x32, TEXT),
    "text-join-31-symbols": (31 | 64 | 128, 0x33, TEXT),
    "cid-vertical": (8, 0x30, "BT /C0 12 Tf 1 0 0 1 300 700 Tm <0001000200640065> Tj [<0001> -500 <0002>] TJ ET"),
    "type3": (8, 0x30, "BT /T3 20 Tf 1 0 0 1 100 100 Tm (aaa) Tj ET"),
    "forms-and-patterns": (7, 0x3C,
                           "q 1 0 0 1 10 10 cm /Fm Do Q /Self Do /Loop Do /Pattern cs /P1 scn 0 0 9 9 re f "
                           "/CS0 CS 1 0 0 /P1 SCN BT /F1 9 Tf (after) Tj ET"),
    "images-and-paths": (7, 0x3C,
                         "q 72 0 0 72 0 0 cm /Im Do Q BI /W 2 /H 2 /CS /G /BPC 8 ID abcd EI "
                         "BI /W 1 /H 1 /CS /CS1 /BPC 8 ID \x01 EI 0 0 m 10 10 l 5 5 20 20 30 0 c h W* n "
                         "0 0 5 5 re B* 1 1 m S q Q"),
    "images-only": (7, 0x34, "q 72 0 0 72 0 0 cm /Im Do Q BI /W 2 /H 2 /CS /G /BPC 8 ID abcd EI"),
    "paths-only": (7, 0x38, "0 0 m 10 10 l S 0 0 5 5 re f 1 1 m 2 2 l W n"),
    "marked-content": (7, 0x3C,
                       "/OC /Off BDC BT /F1 9 Tf (hidden) Tj ET EMC /OC /Md BDC /OC /On BDC EMC EMC "
                       "/P << /MCID 5 /K [1 << /MCID 9 >>] >> BDC BT /F1 9 Tf (marked) Tj ET EMC "
                       + "/X BMC " * 60 + "EMC " * 61),
    "own-resources": (8, 0x3C, None),
}


def main():
    out = os.path.join(HERE, "corpus", "content_extract_fuzz")
    os.makedirs(out, exist_ok=True)
    for name, (options, mode, content) in SEEDS.items():
        if content is None:
            body = (b"<< /Font << /F 5 0 R /G 15 0 R >> /XObject << /X 8 0 R /Y 12 0 R >> >>\x00"
                    b"BT /F 12 Tf (own) Tj /G 10 Tf <00010002> Tj ET /X Do /Y Do")
        else:
            body = content.encode("latin-1")
        with open(os.path.join(out, name), "wb") as f:
            f.write(bytes([options, mode]) + body)


if __name__ == "__main__":
    main()
