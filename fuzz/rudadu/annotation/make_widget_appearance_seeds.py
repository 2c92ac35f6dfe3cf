#!/usr/bin/env python3
"""Writes the seed corpus of widget_appearance_fuzz into corpus/widget_appearance_fuzz/.

Each seed is a selector byte (bit 0: states; bit 1: force; bit 2: stored; bit 3: written
back; bit 4: new-widget appearances; bit 5: new MK; bit 6: lines as UTF-16 pairs), a script
line and a value line for the number formatting (good calls, every style, escapes, the
decimals 400 and 4000000000, malformed calls), then object texts separated by zero bytes:
text fields (plain, password, comb, comb with multiline, rich, number-formatted, turned by
MK R 90 and 270, hidden, without DA anywhere), combo and list boxes (Opt pairs, TI -5 and
huge, I rows in and out of range, a huge rectangle, multi-select), check boxes, radio
groups and push buttons (captions, icons, states, read-only), signature fields and Parent
chains with loops, followed by the AcroForm. Run from this folder; the seeds are committed
beside it."""
import os

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

FORM = "<< /Fields [] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv << /Type /Font /Subtype /Type1 " \
       "/BaseFont /Helvetica >> >> >> >>"
BARE_FORM = "<< /Fields [] >>"
W = "/Type /Annot /Subtype /Widget"

GROUPS = {
    "text": [
        "<< %s /Rect [10 10 210 30] /FT /Tx /T (a) /V (Hello world) /DA (/Helv 12 Tf 0 0 1 rg) /Q 1 "
        "/MK << /BG [1 1 0.8] /BC [0 0 1] >> /BS << /W 1 /S /S >> >>" % W,
        "<< %s /Rect [10 40 210 60] /FT /Tx /Ff 8192 /T (pw) /V <FEFF00610062> >>" % W,
        "<< %s /Rect [10 70 210 90] /FT /Tx /Ff 16777216 /MaxLen 6 /T (comb) /V (123456789) >>" % W,
        "<< %s /Rect [10 100 210 200] /FT /Tx /Ff 16781312 /MaxLen 4 /V (ab) >>" % W,
        "<< %s /Rect [10 100 210 200] /FT /Tx /Ff 4096 /V (one\\rtwo three four five six seven) "
        "/MK << /R 90 >> >>" % W,
    ],
    "number": [
        "<< %s /Rect [10 10 110 30] /FT /Tx /V (-1234.567) /AA << /F << /S /JavaScript "
        "/JS (AFNumber_Format\\(2, 0, 3, 0, \"\\\\u20AC\", true\\);) >> >> /MK << /R 270 >> >>" % W,
        "<< %s /Rect [10 40 110 60] /FT /Tx /V (12) /AA << /F << /S /JavaScript "
        "/JS (AFNumber_Format\\(400,0,0,0,\"\",true\\);) >> >> >>" % W,
        "<< %s /Rect [10 70 110 90] /FT /Tx /V (12) /AA << /F << /S /JavaScript "
        "/JS (AFNumber_Format\\(4000000000,0,0,0,\"\",true\\);) >> >> >>" % W,
        "<< %s /Rect [10 100 110 120] /FT /Tx /V (3) /AA << /F << /S /JavaScript /JS 9 0 R >> >> >>" % W,
        "<< %s /Rect [10 130 110 150] /FT /Tx /V (3) /Ff 33554432 /RV (<b>x</b>) >>" % W,
    ],
    "choice": [
        "<< %s /Rect [10 10 110 30] /FT /Ch /Ff 131072 /V (e2) /Opt [[(e1) (One)] [(e2) (Two)] (Three)] >>" % W,
        "<< %s /Rect [10 40 110 140] /FT /Ch /V [(b) (d)] /Opt [(a) (b) (c) (d) (e) (f) (g) (h) (i) (j)] "
        "/TI 8 /I [1 7] /DA (/Helv 10 Tf 0 g) >>" % W,
        "<< %s /Rect [10 40 110 140] /FT /Ch /Opt [(a) (b) [(c) (C)] 5] /TI -5 /I [0 1 1] >>" % W,
        "<< %s /Rect [0 0 10 1e38] /FT /Ch /Opt [(a) (b)] /TI 2147483647 /DA (/Helv 0.0001 Tf 0 g) >>" % W,
        "<< %s /Rect [10 40 110 140] /FT /Ch /Ff 2097152 /Opt 7 /AA << /F << /S /JavaScript /JS (x) >> >> >>"
        % W,
    ],
    "buttons": [
        "<< %s /Rect [10 10 30 30] /FT /Btn /T (cb) /V /Yes /AS /Yes /AP << /N << /Yes 10 0 R /Off 10 0 R >> >> "
        "/BS << /W 1 /S /S >> >>" % W,
        "<< %s /Rect [40 10 60 30] /Parent 9 0 R /AS /Off /AP << /N << /two 10 0 R /Off 10 0 R >> >> "
        "/MK << /BC [] >> >>" % W,
        "<< %s /Rect [70 10 90 30] /Parent 9 0 R /AP << /N << /three 10 0 R /Off 10 0 R >> >> "
        "/BS << /S /B /W 2 >> >>" % W,
        "<< %s /Rect [100 10 200 40] /FT /Btn /Ff 65536 /MK << /CA (OK) /BG [0.8] >> >>" % W,
        "<< %s /Rect [100 50 200 80] /FT /Btn /Ff 65536 /MK << /I 10 0 R >> >>" % W,
        "<< /FT /Btn /Ff 49152 /V /two /Kids [5 0 R 6 0 R] /T (radio) >>",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length 0 >>\nstream\n\nendstream",
    ],
    "loops": [
        "<< %s /Rect [10 10 110 30] /Parent 6 0 R >>" % W,
        "<< %s /Rect [10 40 110 60] /Parent 5 0 R /FT /Sig >>" % W,
        "<< /T (p) /Parent 7 0 R /Kids [4 0 R] >>",
        "<< /T (q) /Parent 6 0 R /FT /Tx /V (loop) >>",
    ],
    "flags": [
        "<< %s /Rect [10 10 110 30] /F 2 /FT /Tx /V (hidden) >>" % W,
        "<< %s /Rect [10 40 110 60] /F 32 /FT /Ch /V (x) >>" % W,
        "<< %s /Rect [10 70 110 90] /FT /Sig >>" % W,
        "<< %s /Rect [10 100 30 120] /FT /Btn /Ff 1 /V /Yes >>" % W,
        "<< %s /Rect [10 130 30 150] /FT /Btn /Ff 32769 /V /Yes >>" % W,
        "<< %s /Rect [10 160 110 180] /FT /Tx /V (no da) /H /P /MK << /R -450 /CA <FEFF2713> >> >>" % W,
    ],
}

# Script and value lines for the number formatting.
LINES = [
    (b'AFNumber_Format(2, 0, 0, 0, "$", true);', b"1234.5"),
    (b'AFNumber_Format(2,2,3,0,"\\u20AC",false);', b"-1234,567"),
    (b'AFNumber_Format ( 0 , 1 , 1 , 3 , "\\044" , true )', b"-3"),
    (b"AFNumber_Format(400,0,0,0,\"\",true);", b"12"),
    (b"AFNumber_Format(4000000000,0,0,0,\"\",true);", b"12"),
    (b"AFNumber_Format(20,0,0,0,\"\",true);", b"99999999999999999999"),
    (b'AFNumber_Format(2,4,0,0,"",true);', b"1"),
    (b'AFNumber_Format(2,0,0,0,"\\x20",true);', b"1"),
    (b'AFNumber_Format(2,0,0,0,"open', b"1"),
    (b"", b""),
]

SELECTORS = [0x00, 0x07, 0x0F, 0x15, 0x27, 0x3F, 0x5F, 0x7F]


def seed(selector, script, value, objects, form):
    out = bytes([selector]) + script + b"\n" + value + b"\n"
    return out + b"\0".join(o.encode("latin-1") for o in objects + [form])


def main():
    folder = os.path.join(HERE, "corpus", "widget_appearance_fuzz")
    os.makedirs(folder, exist_ok=True)
    n = 0
    for name, objects in GROUPS.items():
        for i, selector in enumerate(SELECTORS):
            script, value = LINES[(n + i) % len(LINES)]
            form = BARE_FORM if i % 3 == 2 else FORM
            path = os.path.join(folder, "%s-%02x.bin" % (name, selector))
            with open(path, "wb") as f:
                f.write(seed(selector, script, value, objects, form))
        n += 1
    for i, (script, value) in enumerate(LINES):
        with open(os.path.join(folder, "format-%02d.bin" % i), "wb") as f:
            f.write(bytes([0]) + script + b"\n" + value + b"\n")


if __name__ == "__main__":
    main()
