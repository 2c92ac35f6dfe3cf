#!/usr/bin/env python3
"""Writes the seed corpus of richtext_fuzz into corpus/richtext_fuzz/.

Each seed is a selector byte (bits 0-1 quadding, bit 2 multi-line, bit 3 a second parse),
five little-endian 16-bit signed values (left, bottom, width, height of the rectangle and
the comb's maximum length: 0 and negative among them), a scale byte (the rectangle times
2 ** (byte % 16 - 6)) and the RC, DS and DA texts (UTF-8) separated by zero bytes: rich
text of every element and CSS property (nested spans, breaks, unknown elements, two
bodies, malformed XML, entities, non-Latin text), default styles with good and malformed
values, and DA strings naming DR fonts, short names, synonyms, automatic size and none.
Run from this folder; the seeds are committed beside it."""
import os
import struct

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

BODY = '<?xml version="1.0"?><body xmlns="http://www.w3.org/1999/xhtml" ' \
       'xmlns:xfa="http://www.xfa.org/schema/xfa-data/1.0/" xfa:APIVersion="Acrobat:23.1.0" xfa:spec="2.0.2">'


def seed(selector, rect, max_length, scale, rc, ds, da):
    head = bytes([selector]) + struct.pack("<5h", rect[0], rect[1], rect[2], rect[3], max_length) + bytes([scale])
    return head + rc.encode("utf-8", "surrogatepass") + b"\0" + ds.encode("utf-8") + b"\0" + da.encode("utf-8")


SEEDS = {
    "plain-left": seed(0, (10, 10, 200, 100), 10, 6, BODY + "<p>Hello rich world</p></body>",
                       "font: 12pt Helvetica; color:#000000", "/Helv 12 Tf 0 g"),
    "styled-runs": seed(5, (0, 0, 150, 300), 5, 6,
                        BODY + "<p style='text-align:center'>a<b>bold</b> <i>it</i> <span style='color:#ff0000;"
                        "font-family:Times;font-weight:700;font-style:italic'>red times</span><br/>"
                        "<span style='text-decoration:underline double'>under</span> "
                        "<span style='text-decoration:line-through;color:rgb(0, 128, 255)'>struck</span></p></body>",
                        "font-family:Courier; font-size:10pt", "/TiRo 0 Tf 1 0 0 rg"),
    "justify-words": seed(6, (0, 0, 120, 400), 0, 6,
                          BODY + "<p style='text-align:justify'>" + "justified words well-known " * 12 + "</p></body>",
                          "font: 9pt Times; text-decoration: word", "/F0 9 Tf 0.5 g"),
    "scripts": seed(2, (0, 0, 300, 100), -1, 6,
                    "<body>base<span style='vertical-align:4pt'>sup<span style='vertical-align:-2pt'>sub"
                    "</span></span><span style='vertical-align:super'>x</span></body>",
                    "font-size: 20pt; line-height: 24pt", "/ArialMT 0 Tf"),
    "malformed-css": seed(1, (5, 5, 80, 80), 3, 6,
                          "<body><p style='COLOR:#ff0000; color:#f80; font-size:10px; font-weight:bolder; "
                          "font: serif 10pt; text-decoration:none; font-family: Times New Roman; margin:0'>m</p></body>",
                          "color: rgb( 10 , 20 , 30 ); font-sizes: 9pt; font-stretch: wide", "0 0 1 rg /Cour 8 Tf"),
    "unknown-elements": seed(0, (0, 0, 100, 50), 8, 6,
                             "<r><body>a</body><body style='font-size:30pt'>b<font>f</font></body>c<x:b "
                             "xmlns:x='u'>n</x:b><![CDATA[hidden]]><!--c--></r>",
                             "", "/ZaDb 12 Tf"),
    "breaks": seed(4, (0, 0, 60, 60), 4, 6, "<body>one&#13;&#10;two&#13;three&#10;&#10;four\n</body>",
                   "font-family: symbol", "/Helv 0 Tf"),
    "malformed-xml": seed(8, (0, 0, 100, 100), 2, 6, "<body><p>open", "font-size: .5pt", "garbage Tf"),
    "entities": seed(0, (0, 0, 100, 100), 2, 6, "<body>&amp; &lt; &#x263A; &nbsp;</body>", "", ""),
    "non-latin": seed(3, (0, 0, 200, 200), 6, 6,
                      "<body><p>\u540d\u524d \u0416\u0438\u0432\u043e \u03a9\u03bc\u03b5\u03b3\u03b1 \U0001F600 "
                      "Gr\u00fc\u00dfe</p></body>", "font-family: ZapfDingbats", "/Helv 10 Tf"),
    "tiny-rect": seed(0, (0, 0, 4, 4), 1, 6, "<body>too small</body>", "", "/Helv 0 Tf"),
    "huge-sizes": seed(7, (-30000, -30000, 32000, 32000), 32767, 15,
                       "<body><span style='font-size:99999999999999999999pt'>big</span>"
                       "<span style='font-size:0pt'>zero</span></body>", "font-size: 1e5pt", "/Helv 1000000 Tf"),
    "long-word": seed(2, (0, 0, 30, 200), -32768, 6,
                      "<body><p style='text-align:right'>" + "x" * 300 + " short</p></body>", "", "/Helv 12 Tf"),
    "deep": seed(0, (0, 0, 100, 100), 1, 6, "<body>" + "<span>" * 300 + "d" + "</span>" * 300 + "</body>", "",
                 "/Helv 12 Tf"),
}


def main():
    out = os.path.join(HERE, "corpus", "richtext_fuzz")
    os.makedirs(out, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
