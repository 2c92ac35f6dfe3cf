#!/usr/bin/python3
"""Fixtures of the schema rule tests, made with pikepdf and read back with PyMuPDF.

  widgets OUT.pdf   writes a one-page form whose widgets take their field type in every
                    way (merged with their field, inherited from a parent or a grandparent,
                    a signature field's kids) and prints one line per widget that PyMuPDF
                    finds: "<object number> <field type>", its field type as PyMuPDF names it.
"""
import sys


def widgets(path):
    import pikepdf
    import fitz

    pdf = pikepdf.new()
    page = pdf.add_blank_page(page_size=(300, 300))
    page_ref = page.obj
    annots = pikepdf.Array()
    fields = pikepdf.Array()
    y = [280]

    def widget(extra):
        y[0] -= 20
        d = pikepdf.Dictionary(Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Widget,
                               Rect=pikepdf.Array([10, y[0], 110, y[0] + 15]), P=page_ref, F=4)
        for key, value in extra.items():
            d[key] = value
        ref = pdf.make_indirect(d)
        annots.append(ref)
        return ref

    def field(extra):
        return pdf.make_indirect(pikepdf.Dictionary(**extra))

    # A text field merged with its widget.
    fields.append(widget({"/FT": pikepdf.Name.Tx, "/T": pikepdf.String("text"), "/V": pikepdf.String("x")}))
    # A choice field merged with its widget.
    fields.append(widget({"/FT": pikepdf.Name.Ch, "/T": pikepdf.String("choice"),
                          "/Opt": pikepdf.Array([pikepdf.String("a"), pikepdf.String("b")])}))
    # A signature field with two widget kids that have no field type of their own.
    sig = field({"FT": pikepdf.Name.Sig, "T": pikepdf.String("signature")})
    kids = pikepdf.Array()
    for _ in range(2):
        kid = widget({"/Parent": sig})
        kids.append(kid)
    sig.Kids = kids
    fields.append(sig)
    # A group without field type, a check box below it, widgets below that.
    group = field({"T": pikepdf.String("group")})
    box = field({"FT": pikepdf.Name.Btn, "T": pikepdf.String("box"), "Parent": group})
    box_kids = pikepdf.Array()
    for _ in range(2):
        box_kids.append(widget({"/Parent": box, "/AS": pikepdf.Name.Off}))
    box.Kids = box_kids
    group.Kids = pikepdf.Array([box])
    fields.append(group)
    # A signature type two levels up: signature parent, named kid without type, widget.
    sig2 = field({"FT": pikepdf.Name.Sig, "T": pikepdf.String("signature2")})
    sub = field({"T": pikepdf.String("part"), "Parent": sig2})
    sub.Kids = pikepdf.Array([widget({"/Parent": sub})])
    sig2.Kids = pikepdf.Array([sub])
    fields.append(sig2)

    page.Annots = annots
    pdf.Root.AcroForm = pikepdf.Dictionary(Fields=fields)
    pdf.save(path)

    doc = fitz.open(path)
    for w in doc[0].widgets():
        print(w.xref, w.field_type_string)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "widgets":
        widgets(sys.argv[2])
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
