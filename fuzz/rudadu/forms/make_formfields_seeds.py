#!/usr/bin/env python3
"""Writes the seed corpus of formfields_fuzz into corpus/formfields_fuzz/.

Each seed is a selector byte (bit 0: open for an update and write the revision; bit 1:
GetFormFields may create the form; bit 2: the setters; bit 3: commit and store the root
into the document; bit 4: copy the top-level fields into a new document and store them
there; bit 5: the text line read as UTF-16 pairs; bit 6: new fields and widgets; bit 7:
the catalog's NeedsRendering true), a text line (set as text, editable item name and
display name, and looked up as a name), then object texts separated by zero bytes. The
objects are numbered from 5 (1 the catalog, 2 the pages, 3 and 4 the two pages); the
leading ones that name /Annot are the pages' annotations (odd ones on page 3, even ones
on page 4) and the first that holds /Fields is the catalog's AcroForm. Groups: a text
tree with inherited FT, Ff, DA, Q and MaxLen, comb and stream values; check boxes (Opt,
no AS, odd state counts, non-UTF-8 names); radio groups (RadiosInUnison, Opt, V naming no
button, kids that disagree); list and combo boxes (pairs, I out of range, several choices
without MultiSelect, V a name, Edit); faults (duplicate names, periods, empty and name T,
missing P, signature and untyped fields); loops (Kids listing an ancestor, Parent
cycles); a chain of 700 nested fields; no AcroForm; an XFA array. Run from this folder;
the seeds are committed beside it."""
import os

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

W = "/Type /Annot /Subtype /Widget"
AP = "/AP << /N << /%s %d 0 R /Off %d 0 R >> >>"
FORM_OBJ = "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 0 >>\nstream\n\nendstream"
FORM = "<< /Fields [%s] /DA (/Helv 0 Tf 0 g) /Q 1 /DR << /Font << /Helv << /Type /Font /Subtype /Type1 " \
       "/BaseFont /Helvetica >> >> >> %s>>"


def refs(numbers):
    return " ".join("%d 0 R" % n for n in numbers)


def group_text():
    # 5, 6 widgets; 7 parent; 8 street under 7; form 9
    return [
        "<< %s /Rect [10 10 110 30] /P 3 0 R /T (name) /V (Jane) /Parent 7 0 R >>" % W,
        "<< %s /Rect [10 40 110 60] /P 4 0 R /T (pin) /FT /Tx /Ff 16777216 /MaxLen 4 /V (123456) >>" % W,
        "<< /T (person) /FT /Tx /DA (/Helv 12 Tf 0 g) /Q 2 /MaxLen 8 /Ff 4096 /Kids [5 0 R 8 0 R] >>",
        "<< /T (street) /Parent 7 0 R /Kids [10 0 R] /V 11 0 R >>",
        FORM % (refs([7, 6]), ""),
        "<< %s /Rect [10 70 110 90] /Parent 8 0 R >>" % W,
        "<< /Length 10 >>\nstream\n\xfe\xff\x00S\x00t\x00r\x00.\nendstream",
    ], "person.street"


def group_buttons():
    # 5..7 widgets; 8 form stream; 9 group; 10 form
    return [
        ("<< %s /Rect [10 10 30 30] /P 3 0 R /T (cb) /FT /Btn /V /Nope /AS /Yes " % W) + AP % ("Yes", 8, 8) + " >>",
        ("<< %s /Rect [40 10 60 30] /P 4 0 R /Parent 9 0 R /AS /Off " % W) + AP % ("a", 8, 8) + " >>",
        ("<< %s /Rect [70 10 90 30] /Parent 9 0 R " % W) + "/AP << /N << /b 8 0 R /c 8 0 R /Off 8 0 R >> >> >>",
        FORM_OBJ,
        "<< /T (boxes) /FT /Btn /Opt [(one) 7] /Kids [6 0 R 7 0 R] /V /a >>",
        FORM % (refs([5, 9]), "/NeedAppearances true "),
        "<< %s /Rect [100 10 140 30] /P 3 0 R /T (push) /FT /Btn /Ff 65536 >>" % W,
        "<< %s /Rect [100 40 120 60] /P 3 0 R /T (raw) /FT /Btn /AP << /N << /\xff\xfe 8 0 R >> >> >>" % W,
    ], "cb"


def group_radio():
    # 5..8 widgets; 9 form stream; 10 group (unison); 11 form; 12 group without flag
    return [
        ("<< %s /Rect [10 10 30 30] /P 3 0 R /Parent 10 0 R /AS /A " % W) + AP % ("A", 9, 9) + " >>",
        ("<< %s /Rect [40 10 60 30] /P 4 0 R /Parent 10 0 R /AS /A " % W) + AP % ("A", 9, 9) + " >>",
        ("<< %s /Rect [70 10 90 30] /P 3 0 R /Parent 10 0 R /AS /B " % W) + AP % ("B", 9, 9) + " >>",
        ("<< %s /Rect [70 40 90 60] /P 4 0 R /Parent 12 0 R /AS /Off " % W) + AP % ("x", 9, 9) + " >>",
        FORM_OBJ,
        "<< /T (r) /FT /Btn /Ff 33603584 /V /C /Opt [(alpha) (beta) (gamma)] /Kids [5 0 R 6 0 R 7 0 R] >>",
        FORM % (refs([10, 12]), ""),
        "<< /T (q) /FT /Btn /V /x /Kids [8 0 R 13 0 R] >>",
        ("<< %s /Rect [70 70 90 90] /P 4 0 R /Parent 12 0 R /AS /y " % W) + AP % ("y", 9, 9) + " >>",
    ], "r"


def group_choice():
    return [
        "<< %s /Rect [10 10 110 90] /P 3 0 R /T (list) /FT /Ch /Opt [[(e1) (One)] (Two) 3] /V [(e1) (Two)] "
        "/I [1 0 7] /TI 2 >>" % W,
        "<< %s /Rect [10 100 110 120] /P 4 0 R /T (combo) /FT /Ch /Ff 393216 /Opt [(a) (b)] /V /a >>" % W,
        "<< %s /Rect [10 130 110 150] /P 3 0 R /T (edit) /FT /Ch /Ff 393216 /Opt [(a) (b)] /V [(typed)] >>" % W,
        "<< %s /Rect [10 160 110 200] /P 3 0 R /T (stray) /FT /Ch /Opt [(a)] /V (zz) /I 4 >>" % W,
        FORM % (refs([5, 6, 7, 8]), ""),
    ], "list"


def group_faults():
    return [
        "<< %s /Rect [10 10 110 30] /P 3 0 R /T (first) /FT /Tx /V (a) >>" % W,
        "<< %s /Rect [10 40 110 60] /P 3 0 R /T (first) /FT /Tx /V (b) >>" % W,
        "<< %s /Rect [10 70 110 90] /P 3 0 R /T (a.b) /FT /Tx >>" % W,
        "<< %s /Rect [10 100 110 120] /P 4 0 R /T () /FT /Tx >>" % W,
        "<< %s /Rect [10 130 110 150] /T /name /FT /Tx >>" % W,
        "<< %s /Rect [10 160 110 180] /P 99 0 R /T (gone) /FT /Tx >>" % W,
        "<< %s /Rect [10 190 110 210] /P 3 0 R /T (sig) /FT /Sig >>" % W,
        "<< /T (nowidget) /FT /Tx /Kids [] >>",
        "<< /T (lost) /FT /Tx /Kids [99 0 R 5 0 R] >>",
        "<< %s /Rect [10 220 110 240] /T (nop) /FT /Tx >>" % W,
        FORM % (refs([5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 99]), ""),
    ], "first"


def group_loops():
    return [
        "<< %s /Rect [10 10 110 30] /P 3 0 R /Parent 7 0 R >>" % W,
        "<< %s /Rect [10 40 110 60] /P 3 0 R /T (self) /Parent 6 0 R /FT /Tx >>" % W,
        "<< /T (p) /Parent 8 0 R /Kids [5 0 R 8 0 R 7 0 R] >>",
        "<< /T (q) /Parent 7 0 R /FT /Tx /Kids [7 0 R] >>",
        FORM % (refs([7, 8, 6, 9]), ""),
        "<< /T (r) /Kids [9 0 R] /FT /Ch >>",
    ], "p.q"


def group_deep():
    # 5 the widget at the bottom, 6 the form, 7.. a chain of 700 fields, 7 at the top.
    depth = 700
    objects = ["<< %s /Rect [10 10 110 30] /P 3 0 R /Parent %d 0 R /V (deep) >>" % (W, 7 + depth - 1),
               FORM % ("7 0 R", "")]
    for i in range(depth):
        n = 7 + i
        kid = n + 1 if i < depth - 1 else 5
        parent = " /Parent %d 0 R" % (n - 1) if i else ""
        ft = " /FT /Tx" if i == 0 else ""
        objects.append("<< /T (f%d)%s%s /Kids [%d 0 R] >>" % (i, parent, ft, kid))
    return objects, "f0.f1.f2"


def group_bare():
    return ["<< %s /Rect [10 10 110 30] /P 3 0 R /T (orphan) /FT /Tx >>" % W], "orphan"


def group_xfa():
    return [
        "<< %s /Rect [10 10 110 30] /P 3 0 R /T (x) /FT /Tx /V (xfa) >>" % W,
        FORM % ("5 0 R", "/XFA [(template) 7 0 R] "),
        "<< /Length 9 >>\nstream\n<xdp:xdp>\nendstream",
    ], "x"


GROUPS = {
    "text": group_text, "buttons": group_buttons, "radio": group_radio, "choice": group_choice,
    "faults": group_faults, "loops": group_loops, "deep": group_deep, "bare": group_bare, "xfa": group_xfa,
}

SELECTORS = [0x00, 0x04, 0x0C, 0x1D, 0x2E, 0x5F, 0x7F]


def main():
    folder = os.path.join(HERE, "corpus", "formfields_fuzz")
    os.makedirs(folder, exist_ok=True)
    for name, make in GROUPS.items():
        objects, line = make()
        selectors = {"xfa": SELECTORS + [0x80, 0x82], "deep": [0x0C, 0x1D, 0x5F]}.get(name, SELECTORS)
        for selector in selectors:
            text = line.encode("latin-1")
            if selector & 0x20:
                text = line.encode("utf-16-be")
            data = bytes([selector]) + text + b"\n" + b"\0".join(o.encode("latin-1") for o in objects)
            with open(os.path.join(folder, "%s-%02x.bin" % (name, selector)), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
