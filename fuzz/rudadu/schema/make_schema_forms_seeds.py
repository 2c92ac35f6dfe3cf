#!/usr/bin/env python3
"""Writes the form, signature and structure seeds of schema_walk_fuzz into
corpus/schema_walk/ (files forms-*.pdf).

Each seed is a whole classic PDF file (objects numbered from 1, object 1 the catalog, 2
the pages, 3 the page). Groups: a field tree with terminal, merged and signature fields
and widget kids; signature values with DocMDP, UR and UR3 references, build properties,
ByteRange and Contents placeholders, Perms and a DSS; XFA as a stream, as packets and as
other kinds; a structure tree with MCIDs, marked-content and object references, a form
stream of its own, the parent tree, the ID tree and the role map; and faults: Kids that
list an ancestor, Parent cycles of fields and of elements, an element whose K holds
itself, a parent tree whose Kids hold itself, a chain of 600 nested elements, values of
every wrong kind where alternatives choose (V, K, P, XFA, Reference, Data, StmOwn), and
a V that is the field itself. Run from this folder; the seeds are committed beside it."""
import os

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(HERE, "corpus", "schema_walk")

PAGE = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] %s>>"
W = "/Type /Annot /Subtype /Widget /Rect [10 10 50 30] /P 3 0 R"
STREAM = "<< /Length %d %s>>\nstream\n%s\nendstream"


def stream(data, extra=""):
    return STREAM % (len(data), extra, data)


def pdf(objects):
    out = b"%PDF-1.7\n"
    offsets = []
    for i, text in enumerate(objects):
        offsets.append(len(out))
        out += ("%d 0 obj\n%s\nendobj\n" % (i + 1, text)).encode("latin-1")
    xref = len(out)
    out += ("xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)).encode()
    for off in offsets:
        out += ("%010d 00000 n \n" % off).encode()
    out += ("trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)).encode()
    return out


def document(catalog_extra, page_extra, rest):
    return pdf(["<< /Type /Catalog /Pages 2 0 R %s>>" % catalog_extra,
                "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                PAGE % page_extra] + rest)


def field_tree():
    # 4 form; 5 person; 6 name (merged); 7 address; 8 street (terminal); 9 widget of
    # street; 10 sig (merged); 11 sig value; 12 rights field; 13 its widget; 14 UR value.
    return document("/AcroForm 4 0 R /Perms << /DocMDP 11 0 R /UR3 14 0 R >> ", "/Annots [6 0 R 9 0 R 10 0 R 13 0 R] ", [
        "<< /Fields [5 0 R 10 0 R 12 0 R] /CO [6 0 R] /DR << /Font << >> >> /SigFlags 3 /NeedAppearances true "
        "/XFA [(template) 15 0 R (datasets) 16 0 R] >>",
        "<< /T (person) /FT /Tx /Kids [6 0 R 7 0 R] /AA << /K << /S /JavaScript /JS (1) >> >> >>",
        "<< %s /T (name) /Parent 5 0 R /V (Jane) /DV (x) /MK << /BG [1] >> /BS << /W 1 >> >>" % W,
        "<< /T (address) /Parent 5 0 R /Kids [8 0 R] /Ff 4096 >>",
        "<< /T (street) /Parent 7 0 R /Kids [9 0 R] /V [(a) (b)] /RV (<p>x</p>) >>",
        "<< %s /Parent 8 0 R /I [0 2] >>" % W,
        "<< %s /FT /Sig /T (sig) /V 11 0 R >>" % W,
        "<< /Type /Sig /Filter /Adobe.PPKLite /ByteRange [0 10 20 30] /Contents <0000> /M (D:2024) "
        "/Reference [<< /Type /SigRef /TransformMethod /DocMDP /Data 1 0 R /TransformParams << /P 2 >> >>] "
        "/Prop_Build << /App << /Name /X /REx (1.0) >> /Filter << /Name /Y >> >> >>",
        "<< /FT /Sig /T (rights) /Kids [13 0 R] /V 14 0 R >>",
        "<< %s /Parent 12 0 R >>" % W,
        "<< /Type /Sig /Reference [<< /TransformMethod /FieldMDP >> << /TransformMethod /UR /Data 3 0 R >>] "
        "/ByteRange [0 1 2 3] /Contents <00> >>",
        stream("<template/>"),
        stream("<datasets/>"),
    ])


def security_store():
    return document("/DSS 4 0 R ", "", [
        "<< /Type /DSS /Certs [5 0 R 5 0 R] /CRLs [6 0 R] /OCSPs [7 0 R null] /VRI << /ABC << /Cert [5 0 R] >> >> >>",
        stream("0\x82cert"),
        stream("0\x82crl"),
        stream("0\x82ocsp"),
    ])


def structure():
    # 4 root; 5 Document; 6 H1; 7 P with MCR; 8 Figure with form MCR; 9 Link with OBJR;
    # 10 link annotation; 11 form; 12 content; 13 parent tree.
    return document("/StructTreeRoot 4 0 R /MarkInfo << /Marked true >> ",
                    "/StructParents 0 /Annots [10 0 R] /Contents 12 0 R /Resources << /XObject << /Fm0 11 0 R >> >> ", [
        "<< /Type /StructTreeRoot /K 5 0 R /ParentTree 13 0 R /ParentTreeNextKey 3 /IDTree << /Names [(h) 6 0 R] >> "
        "/RoleMap << /Heading /H1 >> /ClassMap << /B << /O /Layout >> >> >>",
        "<< /Type /StructElem /S /Document /P 4 0 R /K [6 0 R 7 0 R 8 0 R 9 0 R] >>",
        "<< /Type /StructElem /S /Heading /P 5 0 R /Pg 3 0 R /K 0 /ID (h) /AF [] >>",
        "<< /S /P /P 5 0 R /K << /Type /MCR /Pg 3 0 R /MCID 1 >> /Ref [6 0 R] >>",
        "<< /S /Figure /P 5 0 R /K << /Type /MCR /Pg 3 0 R /MCID 0 /Stm 11 0 R /StmOwn 10 0 R >> /Alt (x) >>",
        "<< /S /Link /P 5 0 R /K [2 << /Type /OBJR /Pg 3 0 R /Obj 10 0 R >>] >>",
        "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /StructParent 1 /A << /S /URI /URI (http://x/) >> >>",
        stream("/P <</MCID 0>> BDC EMC", "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /StructParents 2 "),
        stream("/H1 <</MCID 0>> BDC EMC /P <</MCID 1>> BDC EMC /Link <</MCID 2>> BDC EMC /Fm0 Do"),
        "<< /Kids [<< /Nums [0 [6 0 R 7 0 R 9 0 R] 1 9 0 R 2 [8 0 R]] /Limits [0 2] >>] >>",
    ])


def wrong_kinds():
    # Every alternative given a value of each wrong kind.
    values = ["1", "2.5", "true", "/N", "(s)", "[1 (x) /N]", "<< /Type /Foo >>", "null", "4 0 R"]
    rest = ["<< /Fields [%s] /CO 5 /XFA (x) /DR 1 >>" % " ".join("%d 0 R" % (6 + i) for i in range(len(values)))]
    root_kids = []
    for i, v in enumerate(values):
        rest.append("<< /T (f%d) /FT /Sig /V %s /Kids %s /Parent %s >>" % (i, v, v, v))
    for i, v in enumerate(values):
        rest.append("<< /Type /Sig /Reference [%s << /TransformMethod %s /Data %s >>] /ByteRange %s /Contents %s "
                    "/Prop_Build %s >>" % (v, v, v, v, v, v))
        root_kids.append("<< /S /X /P %s /K %s /Pg %s /Ref %s >>" % (v, v, v, v))
        root_kids.append("<< /Type /MCR /Stm %s /StmOwn %s /Pg %s >>" % (v, v, v))
        root_kids.append("<< /Type /OBJR /Obj %s >>" % v)
    n_root = len(rest) + 4
    rest.append("<< /Type /StructTreeRoot /K [%s] /ParentTree << /Nums [%s] /Kids 1 >> /IDTree << /Names [1 2 (a) /b] >> "
                "/RoleMap [] >>" % (" ".join(root_kids), " ".join("%d %s" % (i, v) for i, v in enumerate(values))))
    return document("/AcroForm 4 0 R /StructTreeRoot %d 0 R /Perms << /DocMDP 1 /UR (x) >> /DSS [1] " % n_root, "", rest)


def loops():
    # 4 form; 5 field listing its parent among its Kids; 6 its kid; 7 widget whose
    # Parent loops with 8; 9 root; 10 element whose K holds itself, P itself; 11 element
    # with P 12 and 12 with P 11; 13 parent tree whose Kids hold itself; 14 field whose V
    # is itself.
    return document("/AcroForm 4 0 R /StructTreeRoot 9 0 R ", "/Annots [7 0 R] ", [
        "<< /Fields [5 0 R 14 0 R] >>",
        "<< /T (a) /Kids [6 0 R 5 0 R] >>",
        "<< /T (b) /Parent 5 0 R /Kids [5 0 R 6 0 R] >>",
        "<< %s /Parent 8 0 R >>" % W,
        "<< /T (c) /Parent 7 0 R /Kids [7 0 R] >>",
        "<< /Type /StructTreeRoot /K [10 0 R 11 0 R] /ParentTree 13 0 R >>",
        "<< /S /Sect /P 10 0 R /K [10 0 R << /Type /MCR /StmOwn 10 0 R >>] >>",
        "<< /S /P /P 12 0 R /K 12 0 R >>",
        "<< /S /P /P 11 0 R /K [11 0 R] >>",
        "<< /Kids [13 0 R] /Nums [0 [10 0 R 13 0 R]] >>",
        "<< /T (self) /FT /Sig /V 14 0 R /Kids [14 0 R] >>",
    ])


def deep_chain(depth=600):
    # A chain of nested elements, each the only kid of the one before.
    rest = ["<< /Type /StructTreeRoot /K 5 0 R >>"]
    for i in range(depth):
        nxt = "%d 0 R" % (6 + i) if i + 1 < depth else "[0 1 2]"
        rest.append("<< /S /Div /P %d 0 R /K %s >>" % (4 + i, nxt))
    return document("/StructTreeRoot 4 0 R ", "", rest)


def main():
    os.makedirs(OUT, exist_ok=True)
    seeds = {
        "forms-field-tree.pdf": field_tree(),
        "forms-security-store.pdf": security_store(),
        "forms-structure.pdf": structure(),
        "forms-wrong-kinds.pdf": wrong_kinds(),
        "forms-loops.pdf": loops(),
        "forms-deep-structure.pdf": deep_chain(),
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
