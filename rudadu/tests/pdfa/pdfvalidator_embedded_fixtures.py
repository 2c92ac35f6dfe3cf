#!/usr/bin/python3
"""Writes the documents the embedded- and associated-file checks of the PDF/A validator
are tested on. The test's tables give the compliance and the codes each must yield;
pdfdetach -list names the files the EmbeddedFiles tree holds, qpdf --json shows the
entries written.

Inner documents (to be embedded):
  gs_a1.pdf, gs_a2.pdf, gs_a3.pdf   ghostscript's -dPDFA=1/2/3 output of a text page
  plain.pdf                         one page, no output intent, no metadata (claims nothing)
  claims_a1b.pdf, claims_a3b.pdf    plain.pdf with XMP claiming PDF/A-1b or PDF/A-3b

Containers: pikepdf's attachments API on ghostscript's PDF/A-2 or -3 output (c2_*, c3_*),
chains of nested PDFs (chain12.pdf, chain3.pdf), Flate bombs (bomb_*.pdf), and one
document per file-specification rule (rule_*.pdf) over the pdfcontentvalidator Doc.

    /usr/bin/python3 pdfvalidator_embedded_fixtures.py <folder>
"""
import os
import struct
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pikepdf  # noqa: E402
from pikepdf import AttachedFileSpec, Array, Dictionary, Name, Pdf, Stream, String  # noqa: E402

from pdfcontentvalidator_fixtures import Doc  # noqa: E402

ICC = "/usr/share/color/icc"
XML = b"<?xml version=\"1.0\"?><invoice><total>1</total></invoice>\n"


def save(pdf, path):
    pdf.save(path, object_stream_mode=pikepdf.ObjectStreamMode.disable, static_id=True)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def ghostscript(folder, part):
    ps = os.path.join(folder, "page.ps")
    if not os.path.exists(ps):
        with open(ps, "wb") as f:
            f.write(b"%!PS\n<< /PageSize [300 200] >> setpagedevice\n"
                    b"/Helvetica findfont 14 scalefont setfont 20 150 moveto (Embedded page) show\n"
                    b"0.2 0.4 0.8 setrgbcolor 20 20 moveto 120 80 lineto 200 30 lineto closepath fill\n"
                    b"showpage\n")
        with open(os.path.join(folder, "pdfa_def.ps"), "w") as f:
            f.write("%%!\n/ICCProfile (%s/sRGB.icc) def\n"
                    "[/_objdef {icc_PDFA} /type /stream /OBJ pdfmark\n"
                    "[{icc_PDFA} << /N 3 >> /PUT pdfmark\n"
                    "[{icc_PDFA} ICCProfile (r) file /PUT pdfmark\n"
                    "[/_objdef {OutputIntent_PDFA} /type /dict /OBJ pdfmark\n"
                    "[{OutputIntent_PDFA} << /Type /OutputIntent /S /GTS_PDFA1 /DestOutputProfile {icc_PDFA}"
                    " /OutputConditionIdentifier (sRGB) >> /PUT pdfmark\n"
                    "[{Catalog} << /OutputIntents [ {OutputIntent_PDFA} ] >> /PUT pdfmark\n" % ICC)
    out = os.path.join(folder, "gs_a%d.pdf" % part)
    subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dPDFA=%d" % part, "-dPDFACompatibilityPolicy=1",
                    "-sColorConversionStrategy=RGB", "--permit-file-read=%s/" % ICC, "-sDEVICE=pdfwrite",
                    "-sOutputFile=" + out, os.path.join(folder, "pdfa_def.ps"), ps],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return out


def plain(folder, name, part=None, conformance="B"):
    pdf = Pdf.new()
    content = Stream(pdf, b"0 0 1 rg 10 10 100 100 re f\n")
    pdf.pages.append(pikepdf.Page(Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 200, 200]),
                                             Contents=pdf.make_indirect(content), Resources=Dictionary())))
    if part:
        with pdf.open_metadata(set_pikepdf_as_editor=False) as meta:
            meta["pdfaid:part"] = str(part)
            meta["pdfaid:conformance"] = conformance
    save(pdf, os.path.join(folder, name))


def attach(pdf, name, data, mime="application/pdf", relationship=None, af=False):
    attached = AttachedFileSpec(pdf, data, filename=name, mime_type=mime, description="attached " + name,
                            mod_date="D:20240101120000Z", creation_date="D:20240101120000Z")
    pdf.attachments[name] = attached
    fs = pdf.attachments[name].obj
    if relationship:
        fs.AFRelationship = Name("/" + relationship)
    if af:
        if Name.AF not in pdf.Root:
            pdf.Root.AF = Array()
        pdf.Root.AF.append(fs)
    return fs


def container(folder, base, name, files, part3=False):
    """files: (name, bytes, mime, relationship)"""
    with Pdf.open(base) as pdf:
        for f in files:
            attach(pdf, f[0], f[1], f[2], f[3] if part3 else None, af=part3)
        save(pdf, os.path.join(folder, name))


def zeros_bomb(prefix, total, chunk=1 << 24):
    """A zlib stream of the prefix and zeros up to about total bytes, made from one
    compressed chunk repeated (each ends with a full flush, so it stands alone)."""
    co = zlib.compressobj(9, zlib.DEFLATED, -15)
    head = co.compress(prefix) + co.flush(zlib.Z_FULL_FLUSH) if prefix else b""
    co = zlib.compressobj(9, zlib.DEFLATED, -15)
    block = co.compress(bytes(chunk)) + co.flush(zlib.Z_FULL_FLUSH)
    n = (total - len(prefix)) // chunk
    tail = zlib.compressobj(9, zlib.DEFLATED, -15).flush()
    a = zlib.adler32(prefix)
    s1, s2 = a & 0xFFFF, (a >> 16) & 0xFFFF
    # Zeros leave the first sum alone and add it to the second once per byte.
    s2 = (s2 + s1 * n * chunk) % 65521
    return b"\x78\xda" + head + block * n + tail + struct.pack(">I", (s2 << 16) | s1)


def bomb(folder, base, name, prefix, total):
    with Pdf.open(base) as pdf:
        attach(pdf, "bomb.bin", b"x", "application/octet-stream")
        stream = pdf.attachments["bomb.bin"].obj.EF.F
        stream.write(zeros_bomb(prefix, total), filter=Name.FlateDecode)
        save(pdf, os.path.join(folder, name))


def chain(folder, base, name, depth):
    """level1.pdf embeds level2.pdf ... the container embeds level1.pdf."""
    data = read(base)
    for level in range(depth, 0, -1):
        with Pdf.open(base) as pdf:
            if level < depth:
                attach(pdf, "level%d.pdf" % (level + 1), data)
            path = os.path.join(folder, "_level.pdf")
            save(pdf, path)
            data = read(path)
    with Pdf.open(base) as pdf:
        attach(pdf, "level1.pdf", data)
        save(pdf, os.path.join(folder, name))
    os.remove(os.path.join(folder, "_level.pdf"))


# ---------------------------------------------------------------------------------------
# One document per file-specification rule


def stream(pdf, data=b"hello\n", **entries):
    s = Stream(pdf, data)
    s.Type = Name.EmbeddedFile
    for k, v in entries.items():
        s[Name("/" + k)] = v
    return pdf.make_indirect(s)


def filespec(pdf, indirect=True, **entries):
    d = Dictionary(Type=Name.Filespec)
    for k, v in entries.items():
        if v is None:
            if Name("/" + k) in d:
                del d[Name("/" + k)]
        else:
            d[Name("/" + k)] = v
    return pdf.make_indirect(d) if indirect else d


def good(pdf, name="a.txt", relationship="Data", **more):
    params = Dictionary(ModDate=String("D:20240101120000Z"), Size=6)
    entries = dict(F=String(name), UF=String(name), Desc=String("a file"), AFRelationship=Name("/" + relationship),
                   EF=Dictionary(F=stream(pdf, Subtype=Name("/text#2Fplain"), Params=params)))
    entries.update(more)
    return filespec(pdf, **entries)


def rule(folder, name, names=None, kids=None, af=None, annots=None, actions=None, catalog=None):
    d = Doc("rgb")
    pdf = d.pdf
    if kids is not None:
        tree = Dictionary(Kids=Array([pdf.make_indirect(Dictionary(Names=Array(k(pdf)),
                                                                   Limits=Array([String("a"), String("z")])))
                                      for k in kids]))
        pdf.Root.Names = Dictionary(EmbeddedFiles=pdf.make_indirect(tree))
    elif names is not None:
        pdf.Root.Names = Dictionary(EmbeddedFiles=pdf.make_indirect(Dictionary(Names=Array(names(pdf)))))
    if af is not None:
        pdf.Root.AF = af(pdf)
    if catalog is not None:
        catalog(pdf)
    items = [pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.FileAttachment, F=4,
                                          Rect=Array([0, 0, 0, 0]), FS=a(pdf))) for a in annots or []]
    items += [pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Link, F=4, Rect=Array([0, 0, 0, 0]),
                                           A=a(pdf))) for a in actions or []]
    if items:
        d.page.Annots = Array(items)
    d.content(b"0 0 1 1 re f\n")
    d.save(folder, name)


def rules(folder):
    rule(folder, "rule_good.pdf", names=lambda p: [String("a.txt"), good(p)])
    rule(folder, "rule_string.pdf", names=lambda p: [String("a.txt"), String("a.txt")],
         actions=[lambda p: Dictionary(S=Name.GoToR, F=String("other.pdf"), D=Array([0, Name.Fit]))])
    rule(folder, "rule_not_dict.pdf", names=lambda p: [String("a.txt"), 7])
    rule(folder, "rule_direct.pdf", names=lambda p: [String("a.txt"), Dictionary(
        Type=Name.Filespec, F=String("a.txt"), UF=String("a.txt"), Desc=String("d"), AFRelationship=Name.Data,
        EF=Dictionary(F=stream(p, Subtype=Name("/text#2Fplain"))))])
    rule(folder, "rule_dos_only.pdf", names=lambda p: [String("a.txt"), filespec(p, DOS=String("A.TXT"), Desc=String("d"))])
    rule(folder, "rule_no_name.pdf", names=lambda p: [String("a.txt"), filespec(p, Desc=String("d"))])
    rule(folder, "rule_no_type.pdf", names=lambda p: [String("a.txt"), good(p, Type=None)])
    rule(folder, "rule_kids.pdf", kids=[lambda p: [String("a.txt"), good(p, "a.txt")],
                                        lambda p: [String("b.txt"), good(p, "b.txt")]])
    rule(folder, "rule_extra_key.pdf",
         names=lambda p: [String("a.txt"), good(p, EF=Dictionary(F=stream(p, Subtype=Name("/text#2Fplain")),
                                                                  Foo=stream(p, b"%PDF-1.7\nnot really\n")))])
    rule(folder, "rule_uf_empty.pdf", names=lambda p: [String("a.txt"), good(p, UF=String(""))])
    rule(folder, "rule_rf.pdf", names=lambda p: [String("a.txt"), good(p, EF=None, RF=Dictionary(
        F=Array([String("part1"), stream(p, b"one"), String("part2"), stream(p, b"two")]),
        UF=Array([String("part1"), stream(p, b"one")])))])
    for tag, rel in (("data", "Data"), ("second", "ABCD_Mine"), ("short", "ABC_"), ("other", "Whatever"),
                     ("source", "Source")):
        rule(folder, "rule_rel_%s.pdf" % tag, names=lambda p, rel=rel: [String("a.txt"), good(p, relationship=rel)])
    rule(folder, "rule_rel_missing.pdf", names=lambda p: [String("a.txt"), good(p, AFRelationship=None)])
    rule(folder, "rule_params_nomoddate.pdf", names=lambda p: [String("a.txt"), good(
        p, EF=Dictionary(F=stream(p, Subtype=Name("/text#2Fplain"), Params=Dictionary(Size=6))))])
    rule(folder, "rule_params_baddate.pdf", names=lambda p: [String("a.txt"), good(
        p, EF=Dictionary(F=stream(p, Subtype=Name("/text#2Fplain"), Params=Dictionary(ModDate=String("yesterday")))))])
    rule(folder, "rule_no_params.pdf", names=lambda p: [String("a.txt"), good(
        p, EF=Dictionary(F=stream(p, Subtype=Name("/text#2Fplain"))))])
    rule(folder, "rule_no_subtype.pdf", names=lambda p: [String("a.txt"), good(
        p, EF=Dictionary(F=stream(p, Params=Dictionary(ModDate=String("D:20240101120000Z")))))])
    rule(folder, "rule_no_desc.pdf", names=lambda p: [String("a.txt"), good(p, Desc=None)])

    # The same file spec in the name tree and the catalog's AF array; and one only in the
    # tree (PDF/A-3 reports it as not associated).
    def shared_tree(p):
        p.Root.Names = Dictionary(EmbeddedFiles=p.make_indirect(Dictionary(Names=Array([String("a.txt"), good(p)]))))
        p.Root.AF = Array([p.Root.Names.EmbeddedFiles.Names[1]])
    rule(folder, "rule_tree_and_af.pdf", catalog=shared_tree)
    # One file spec without AFRelationship named by the tree, the catalog's AF and a
    # FileAttachment annotation: one finding, not one per path.
    def shared_no_relationship(p):
        spec = good(p, AFRelationship=None)
        p.Root.Names = Dictionary(EmbeddedFiles=p.make_indirect(Dictionary(Names=Array([String("a.txt"), spec]))))
        p.Root.AF = Array([spec])
    rule(folder, "rule_rel_missing_shared.pdf", catalog=shared_no_relationship,
         annots=[lambda p: p.Root.AF[0]])
    rule(folder, "rule_af_not_array.pdf", af=lambda p: good(p))
    rule(folder, "rule_af_only.pdf", af=lambda p: Array([good(p)]))
    # Kids that come back: the root's second kid is the first one again, and the first
    # kid lists the root among its own.
    def looping_tree(p):
        leaf = p.make_indirect(Dictionary(Names=Array([String("a.txt"), good(p)])))
        root = p.make_indirect(Dictionary(Kids=Array([leaf, leaf])))
        middle = p.make_indirect(Dictionary(Kids=Array([root, leaf]), Limits=Array([String("a"), String("z")])))
        root.Kids.append(middle)
        p.Root.Names = Dictionary(EmbeddedFiles=root)
    rule(folder, "rule_tree_loop.pdf", catalog=looping_tree)
    rule(folder, "rule_annot.pdf", annots=[lambda p: good(p, "annot.txt")])
    rule(folder, "rule_gotoe.pdf", actions=[lambda p: Dictionary(S=Name.GoToE, F=good(p, "target.pdf"),
                                                                 D=Array([0, Name.Fit]))])

    def collection(p):
        p.Root.Collection = Dictionary(
            Type=Name.Collection, View=Name.D,
            Schema=p.make_indirect(Dictionary(Type=Name.CollectionSchema,
                                              Size=Dictionary(Type=Name.CollectionField, Subtype=Name.Size, N=5),
                                              Desc=Dictionary(Type=Name.CollectionField, Subtype=Name.Desc,
                                                              N=String("Description")))),
            Sort=p.make_indirect(Dictionary(Type=Name.CollectionSort, S=Name.Size, A=True)))
    rule(folder, "rule_collection.pdf", catalog=collection)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    gs = {part: ghostscript(folder, part) for part in (1, 2, 3)}
    plain(folder, "plain.pdf")
    plain(folder, "claims_a1b.pdf", 1)
    plain(folder, "claims_a3b.pdf", 3)
    inner = {n: read(os.path.join(folder, n)) for n in ("plain.pdf", "claims_a1b.pdf", "claims_a3b.pdf")}
    gs2 = read(gs[2])

    container(folder, gs[2], "c2_conforming.pdf", [("inner.pdf", gs2, "application/pdf", None)])
    container(folder, gs[2], "c2_nonconforming.pdf", [("inner.pdf", inner["plain.pdf"], "application/pdf", None)])
    container(folder, gs[2], "c2_claims.pdf", [("a1.pdf", inner["claims_a1b.pdf"], "application/pdf", None),
                                               ("a3.pdf", inner["claims_a3b.pdf"], "application/pdf", None),
                                               ("none.pdf", inner["plain.pdf"], "application/pdf", None)])
    container(folder, gs[2], "c2_xml.pdf", [("invoice.xml", XML, "text/xml", None)])
    container(folder, gs[3], "c3_xml.pdf", [("invoice.xml", XML, "text/xml", "Data")], part3=True)
    container(folder, gs[3], "c3_pdf.pdf", [("inner.pdf", inner["plain.pdf"], "application/pdf", "Source")],
              part3=True)
    # The PDF/A-2 container embedded in a PDF/A-2 container: two levels of nesting.
    container(folder, gs[2], "c2_two_deep.pdf",
              [("middle.pdf", read(os.path.join(folder, "c2_nonconforming.pdf")), "application/pdf", None)])
    chain(folder, gs[2], "chain12.pdf", 12)
    chain(folder, gs[2], "chain3.pdf", 3)
    # Two gigabytes of zeros in one megabyte: without a PDF header, and after one.
    bomb(folder, gs[2], "bomb_zeros.pdf", b"", 1 << 31)
    bomb(folder, gs[2], "bomb_pdf.pdf", b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n", 1 << 31)
    rules(folder)


if __name__ == "__main__":
    main(sys.argv[1])
