#!/usr/bin/env python3
"""Seeds of pdfa_text_convert_fuzz: a TrueType program, a font record set-up, a Type 3
glyph procedure (each behind a little-endian 16-bit length), then the page content.

The record set-up is a flag byte (bits 0 to 3: outline-only for the fonts F1 to F4,
bit 4: rewrite, bit 5: width corrections, bit 6: F4 loses its text) and pairs of code
and signed new code (-1 removes the glyph, -2 - c draws code c as an outline).

Run from the repository root: python3 fuzz/rudadu/pdfaconv/make_pdfa_text_convert_seeds.py
"""
import os
import struct

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(HERE, 'corpus', 'pdfa_text_convert')
FONTS = os.path.join(HERE, 'corpus', 'font_convert')


def part(b):
    return struct.pack('<H', len(b)) + b


def seed(name, program, records, glyph, content):
    with open(os.path.join(OUT, name), 'wb') as f:
        f.write(part(program) + part(records) + part(glyph) + content)


def main():
    os.makedirs(OUT, exist_ok=True)
    ttf = open(os.path.join(FONTS, 'liberation-subset.ttf'), 'rb').read()
    comp = open(os.path.join(FONTS, 'composites.ttf'), 'rb').read()
    seed('plain', b'', b'', b'500 0 d0 0 0 1 1 re f',
         b'BT /F1 12 Tf 10 10 Td (Hello) Tj [(A) -40000 (B) 0.3 (C)] TJ ET')
    seed('remove', b'', b'\x00' + bytes([65, 0xff, 66, 67]), b'',
         b'BT /F1 12 Tf 2 Tw 10 10 Td (ABA B) Tj T* [(AB) 50 (BA)] TJ ET')
    seed('outlines_ttf', ttf, b'\x00' + bytes([65, 0xbd, 66, 0xbc, 72, 0xb6]), b'',
         b'BT /F2 20 Tf 10 50 Td 0 Tr (ABH) Tj 6 Tr (ABH) Tj 2 Tr (AHB) Tj ET')
    seed('outline_only', ttf, b'\x02', b'', b'BT /F2 20 Tf 10 50 Td (ABC) Tj 7 Tr (ABC) Tj ET')
    seed('composite_font', comp, b'\x04' + bytes([1, 0xfd, 2, 0xff]), b'',
         b'BT /F3 20 Tf 10 50 Td <0001000200030004> Tj [<0001> -50000 <00ff>] TJ <ff> Tj ET')
    seed('composites_outlines', comp, b'\x00' + bytes([1, 0xfd, 2, 0xfc, 3, 0xfb, 4, 0xfa]), b'',
         b'BT /F2 20 Tf 10 50 Td <01020304> Tj /F3 10 Tf <0001000200030004> Tj ET')
    seed('type3', b'', b'\x20', b'500 0 d0 600 0 d0 1 0 0 rg 0 0 1 1 re f',
         b'BT /F4 12 Tf 10 10 Td (ABAB) Tj 3 Tr (AB) Tj ET')
    seed('type3_d1', b'', b'\x40', b'500 0 0 0 10 10 d1 1 0 0 rg 0.5 g /CS0 cs 0 0 1 1 re f 1 0 0 RG',
         b'BT /F4 12 Tf (AB) Tj ET')
    seed('alphas', b'', b'\x10', b'',
         b'/A gs 1 0 0 rg BT /F1 12 Tf 0 Tr (A) Tj 4 Tr (B) Tj 2 Tr (C) Tj ET /B gs BT /F1 12 Tf 0 Tr (D) Tj ET')
    seed('tz_modes', ttf, b'\x20' + bytes([65, 66]), b'',
         b'BT 150 Tz /F2 1e30 Tf 5 Tr (AB) Tj 99999 Tz 1 Tr (A) Tj /Nope 12 Tf (x) Tj ET')


if __name__ == '__main__':
    main()
