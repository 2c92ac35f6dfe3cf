#!/usr/bin/python3
"""Writes the documents the PDF/A validator's file-structure tests validate:

a1b.pdf, a2b.pdf, a3b.pdf, a2u.pdf   minimal PDF/A documents: one page, an output intent
                                     over an sRGB profile, XMP metadata with pdfaid,
                                     a binary comment and a trailer ID;
and, per file rule, a variant of a2b.pdf (or a1b.pdf) that breaks or keeps it:

hdr_crlf.pdf       header line ended by CR LF (kept)
hdr_space.pdf      a space before the header's end of line
hdr_space_1b.pdf   the same in a1b.pdf (PDF/A-1 has no header-format rule)
hdr_line2.pdf      a second line that does not start with "%"
hdr_20.pdf         the header %PDF-2.0
junk.pdf           junk bytes before the header
nobinary.pdf       a comment line of plain ASCII instead of the binary comment
noid.pdf           no ID in the trailer
manyobjs.pdf       an update adding object 8388608 (one more than allowed)
brokenxref.pdf     a startxref offset that points nowhere (rebuilt by scanning)
ext5.pdf           catalog Extensions/ADBE/ExtensionLevel 5
linearized.pdf     a2b.pdf linearized by qpdf
gs_text.ps         a text page for ghostscript's PDF/A output

    /usr/bin/python3 pdfvalidator_fixtures.py <folder>
"""
import os
import re
import subprocess
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, Pdf, Stream


def srgb_profile():
    path = "/usr/share/color/icc/sRGB.icc"
    if os.path.exists(path):
        with open(path, "rb") as f:
            return f.read()
    # Little CMS through Pillow writes one when the system has none.
    from PIL import ImageCms
    return ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes()


def make_pdfa(path, version, part, conformance, extension_level=None):
    pdf = Pdf.new()
    content = Stream(pdf, b"0 0 1 rg 10 10 100 100 re f\n")
    page = Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 200, 200]), Contents=pdf.make_indirect(content),
                      Resources=Dictionary())
    pdf.pages.append(pikepdf.Page(page))
    icc = Stream(pdf, srgb_profile())
    icc.N = 3
    intent = Dictionary(Type=Name.OutputIntent, S=Name.GTS_PDFA1, OutputConditionIdentifier=pikepdf.String("sRGB"),
                        DestOutputProfile=pdf.make_indirect(icc))
    pdf.Root.OutputIntents = Array([intent])
    if extension_level is not None:
        pdf.Root.Extensions = Dictionary(ADBE=Dictionary(BaseVersion=Name("/1.7"), ExtensionLevel=extension_level))
    with pdf.open_metadata(set_pikepdf_as_editor=False) as meta:
        meta["pdfaid:part"] = str(part)
        meta["pdfaid:conformance"] = conformance
        meta["dc:title"] = "PDF/A fixture"
    pdf.save(path, object_stream_mode=pikepdf.ObjectStreamMode.disable, static_id=True, force_version=version)


def rebuild_xref(data):
    """Writes the classic cross-reference table again after the bytes before the
    objects changed length (qpdf writes the objects 1..n-1 in order, one table)."""
    xref = data.rindex(b"\nxref\n") + 1
    head = re.match(rb"xref\n0 (\d+)\n", data[xref:])
    count = int(head.group(1))
    offsets = {}
    for m in re.finditer(rb"(?m)^(\d+) 0 obj", data[:xref]):
        offsets[int(m.group(1))] = m.start()
    table = b"xref\n0 %d\n0000000000 65535 f \n" % count
    for n in range(1, count):
        table += b"%010d 00000 n \n" % offsets[n]
    rest = data[xref + head.end():]
    trailer = rest[rest.index(b"trailer"):]
    trailer = re.sub(rb"startxref\n\d+", b"startxref\n%d" % xref, trailer)
    return data[:xref] + table + trailer


def replace_head(data, line1, line2=None):
    first = data.index(b"\n") + 1
    second = data.index(b"\n", first) + 1
    if line2 is None:
        line2 = data[first:second]
    return rebuild_xref(line1 + line2 + data[second:])


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    p = lambda name: os.path.join(folder, name)
    make_pdfa(p("a1b.pdf"), "1.4", 1, "B")
    make_pdfa(p("a2b.pdf"), "1.7", 2, "B")
    make_pdfa(p("a3b.pdf"), "1.7", 3, "B")
    make_pdfa(p("a2u.pdf"), "1.7", 2, "U")
    make_pdfa(p("ext5.pdf"), "1.7", 2, "B", extension_level=5)
    a1b = open(p("a1b.pdf"), "rb").read()
    a2b = open(p("a2b.pdf"), "rb").read()

    write(p("hdr_crlf.pdf"), replace_head(a2b, b"%PDF-1.7\r\n"))
    write(p("hdr_space.pdf"), replace_head(a2b, b"%PDF-1.7 \n"))
    write(p("hdr_space_1b.pdf"), replace_head(a1b, b"%PDF-1.4 \n"))
    write(p("hdr_line2.pdf"), replace_head(a2b, b"%PDF-1.7\n", b"X%\xbf\xf7\xa2\xfe\n"))
    write(p("hdr_20.pdf"), b"%PDF-2.0" + a2b[8:])
    write(p("junk.pdf"), b"JUNK" + a2b)
    first = a2b.index(b"\n") + 1
    second = a2b.index(b"\n", first) + 1
    write(p("nobinary.pdf"), a2b[:first] + b"%" + b"a" * (second - first - 2) + b"\n" + a2b[second:])
    trailer = a2b.rindex(b"trailer")
    write(p("noid.pdf"), a2b[:trailer] + re.sub(rb"/ID \[[^\]]*\]", b"", a2b[trailer:]))

    # An update whose only object has the number 8388608.
    root = re.search(rb"/Root (\d+ \d+ R)", a2b[trailer:]).group(1)
    ident = re.search(rb"/ID \[[^\]]*\]", a2b[trailer:]).group(0)
    prev = int(re.search(rb"startxref\n(\d+)", a2b[trailer:]).group(1))
    update = a2b
    offset = len(update)
    update += b"8388608 0 obj\nnull\nendobj\n"
    xref = len(update)
    update += b"xref\n8388608 1\n%010d 00000 n \n" % offset
    update += b"trailer\n<< /Size 8388609 /Root " + root + b" /Prev %d " % prev + ident + b" >>\n"
    update += b"startxref\n%d\n%%%%EOF\n" % xref
    write(p("manyobjs.pdf"), update)

    write(p("brokenxref.pdf"), re.sub(rb"startxref\n\d+", b"startxref\n17", a2b))
    subprocess.run(["qpdf", "--linearize", p("a2b.pdf"), p("linearized.pdf")], check=False)

    write(p("gs_text.ps"), b"%!PS\n<< /PageSize [300 200] >> setpagedevice\n"
          b"/Helvetica findfont 14 scalefont setfont 20 100 moveto (Validated text page) show showpage\n")


if __name__ == "__main__":
    main(sys.argv[1])
