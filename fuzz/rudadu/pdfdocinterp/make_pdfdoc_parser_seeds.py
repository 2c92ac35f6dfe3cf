#!/usr/bin/env python3
"""Writes the seed corpus of pdfdoc_parser_fuzz into corpus/pdfdoc_parser_fuzz/: content
streams for the interpreter over the target's page (fonts F1, forms Fm, image Im,
ExtGState G1, pattern P1, shading Sh, colour spaces CS0 and CS1, the hidden group Off):
save levels left open and overflowing, text objects left open and nested, identity and
other matrices, operand-count errors, paths, colours, text, marked and optional content,
inline images and compatibility sections; the graphics-state operators with the
ExtGState G2 of many keys, their out-of-range and wrong-kind operands, and lines
and curves without a start. Run from this folder; the seeds are
committed."""
import os

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(HERE, "corpus", "pdfdoc_parser_fuzz")

SEEDS = {
    "empty": b"",
    "blank": b"   \n",
    "open-levels": b"q q BT",
    "overflow": b"q " * 101 + b"Q " * 103,
    "underflow": b"Q Q q Q",
    "cm": b"1 0 0 1 0 0 cm 2 0 0 2 10 20 cm 0 0 0 0 0 0 cm 1e308 1e308 -1e308 0 0 1 cm",
    "cm-short": b"q 1 2 3 cm Q",
    "text": b"BT /F1 12 Tf 10 20 Td (Hello) Tj [(A) -120 (B)] TJ T* (x) ' 1 2 (y) \" ET",
    "text-nested": b"BT BT q ET ET Q BT 1 0 0 1 5 5 cm",
    "paths": b"0 0 m 10 10 l 20 0 30 10 40 0 c h S 0 0 10 10 re W n 5 5 m 9 9 v 1 1 2 2 y b* B F f*",
    "colours": b"/CS1 cs 1 sc /CS0 CS /P1 SCN 1 0 0 RG 0 g 0 0 0 1 k /DeviceRGB cs 0.5 0.5 0.5 sc",
    "extgstate": b"q /G1 gs 0 0 10 10 re f Q /Nope gs",
    "xobjects": b"q /Fm Do /Im Do /Missing Do Q",
    "shading": b"/Sh sh q 1 0 0 1 5 5 cm /Sh sh Q",
    "marked": b"/Tag BMC /OC /Off BDC 0 0 5 5 re f EMC EMC /P <</MCID 0>> BDC EMC /X MP /Y <<>> DP EMC EMC",
    "deep-oc": b"/OC /Off BDC " + b"/A BMC " * 30 + b"0 0 1 1 re f " + b"EMC " * 31 + b"0 0 2 2 re f",
    "inline-image": b"BI /W 2 /H 2 /BPC 8 /CS /G ID \x00\x01\x02\x03 EI Q",
    "inline-mask": b"BI /W 8 /H 1 /IM true ID \xAA EI",
    "compat": b"BX /Foo 1 2 frob EX q Q",
    "xobject-errors": b"q /Fm Do 1 Do Q /Im Do (s) sh /Missing Do",
    "deep-oc-past-cap": b"/OC /Off BDC " + b"/A BMC " * 25 + b"/Im Do /Sh sh " + b"EMC " * 25
    + b"/Im Do EMC /Im Do " + b"EMC " * 4 + b"/Sh sh",
    "marked-errors": b"/T 1 BDC 1 BMC /T (x) DP 1 MP 1 << /A 1 >> BDC",
    "oc-nested": b"/OC /Off BDC /OC /Off BDC /P BMC EMC /Im Do EMC /Sh sh EMC /Im Do",
    "inline-short": b"BI /W 4 /H 4 /BPC 8 /CS /G /F /AHx ID 0102> EI /Sh sh",
    "inline-huge": b"BI /W 100000 /H 100000 /BPC 8 /CS /G /F /AHx ID 00> EI /Sh sh",
    "inline-bomb": b"BI /BPC 8 /CS /G /F /RL ID " + b"\x81\x00" * 4096 + b"\x80 EI /Sh sh",
    "inline-no-ei": b"BI /W 1 /H 1 /BPC 8 /CS /G ID \x01 abc /Sh sh",
    "inline-no-id": b"BI /W 1 /H 1 EI q Q",
    "inline-filters": b"BI /W 2 /H 1 /BPC 8 /ColorSpace /CS1 /F [/AHx /RL] ID 01 00 FF 80> EI "
    b"BI /W 2 /H 1 /BPC 8 /CS /G /F /Nope ID \x01 EI",
    "id-ei-alone": b"ID EI",
    "arrays": b"[1 [2 [3]] <</A [4]>>] 5 d0 [1 2] 0 d [ ] 0 d",
    "glyph": b"600 0 d0 0 0 m 500 0 l f 600 0 0 0 500 500 d1",
    "unknown": b"q foo Q",
    "truncated": b"q 1 0 0 1 0 0",
    "graphics-state": b"2 w 1 J 2 j 4 M [3 1] 0 d 2 d /Perceptual ri 50 i /G2 gs /G1 gs 0 0 m 5 5 l S",
    "path-start": b"1 1 l 2 2 3 3 v 4 4 5 5 y 1 2 3 4 5 6 c h S h 0 0 1 1 re W* B n 0 0 m s b b* f",
    "colour-patterns": b"/CS0 cs 0.1 0.2 0.3 /P1 scn 0 0 1 1 re f /CS0 CS /Nope SCN /P1 SCN 0 0 m 1 1 l S"
                       b" /Pattern cs /P1 scn 1 2 3 4 K 0.5 G /CS1 cs 1 sc",
    "width-negative": b"q -1 w Q",
    "cap-range": b"0 0 m 3 J 1 1 l S",
    "dash-not-array": b"1 2 d 0 0 m 1 1 l S",
    "intent-string": b"(x) ri",
    "flatness-range": b"101 i",
    "keyword-I": b"1 I",
    "keyword-rl": b"rl q",
    "colour-space-unknown": b"/Nope cs",
    "pattern-unknown": b"/CS0 cs 1 1 1 /Nope scn",
    "colour-short": b"1 0 rg /DeviceCMYK cs 1 sc",
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
