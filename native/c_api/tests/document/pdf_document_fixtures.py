#!/usr/bin/env python3
"""Writes the PDF files of the document tests into the folder given as the argument:
plain and metadata-carrying files, files encrypted with several permission sets, a
linearized copy (qpdf), XFA forms, a portfolio, PDF/A claims and damaged files. With
--surviving FILE CUT ... it prints, a line for each FILE, how many of its pages its first
CUT bytes still hold."""
import os
import subprocess
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, Pdf, Stream, String

PERMISSIONS = {
    # name: pikepdf.Permissions keyword arguments (pikepdf's defaults otherwise)
    "all": dict(modify_assembly=True),
    "print": dict(modify_other=False, extract=False, modify_annotation=False, modify_form=False,
                  accessibility=False, modify_assembly=False, print_highres=False),
    "noprint": dict(print_lowres=False, print_highres=False),
    "nocopy": dict(extract=False),
    "forms": dict(modify_other=False, extract=False, modify_annotation=False, modify_assembly=False),
    "none": dict(print_lowres=False, print_highres=False, modify_other=False, extract=False,
                 modify_annotation=False, modify_form=False, accessibility=False, modify_assembly=False),
}


def pages(pdf, n, rotate=0):
    for i in range(n):
        page = pdf.add_blank_page(page_size=(612, 792))
        page.obj.Contents = pdf.make_stream(b"BT /F1 12 Tf 72 720 Td (Page %d) Tj ET" % (i + 1))
        if rotate:
            page.obj.Rotate = rotate
    return pdf


def with_info(pdf):
    pdf.docinfo = pdf.make_indirect(Dictionary(
        Title=String("A document title"),
        Author=String("Jane Q. Author"),
        Subject=String("Testing the document properties"),
        Keywords=String("alpha, beta, gamma"),
        Creator=String("fixture writer"),
        Producer=String("fixture producer 1.0"),
        CreationDate=String("D:20240131123456+01'30'"),
        ModDate=String("D:20250615080910-05'00'"),
    ))
    return pdf


def save(pdf, folder, name, **kwargs):
    pdf.save(os.path.join(folder, name), **kwargs)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)

    save(with_info(pages(Pdf.new(), 3)), folder, "info.pdf", fix_metadata_version=False)

    # Texts beyond ASCII, for the locale conversion of the A getters, and dates in UTC.
    pdf = pages(Pdf.new(), 1)
    pdf.docinfo = pdf.make_indirect(Dictionary(
        Title=String("\ufb01nancial report \ufb02ow"),
        Author=String("\u5c71\u7530\u592a\u90ce"),
        Subject=String("caf\u00e9 \uff21\uff22\uff23"),
        Keywords=String("\u2122 \u2026"),
        Creator=String("\u00a9 2024"),
        Producer=String("Microsoft\u00ae Word for Microsoft 365"),
        CreationDate=String("D:20240101120000Z"),
        ModDate=String("D:20240101120000+00'00'"),
    ))
    save(pdf, folder, "nonascii.pdf", fix_metadata_version=False)
    pdf = pages(Pdf.new(), 1)
    pdf.docinfo = pdf.make_indirect(Dictionary(
        CreationDate=String("D:20240101120000"),
        ModDate=String("D:2024"),
    ))
    save(pdf, folder, "nozone.pdf", fix_metadata_version=False)

    # Metadata in XMP only: the Info dictionary is left out.
    pdf = pages(Pdf.new(), 1)
    with pdf.open_metadata(set_pikepdf_as_editor=False, update_docinfo=False) as meta:
        meta["dc:title"] = "Title from XMP"
        meta["dc:creator"] = ["XMP Author"]
        meta["dc:description"] = "Subject from XMP"
        meta["pdf:Keywords"] = "xmp, keywords"
        meta["xmp:CreatorTool"] = "XMP creator tool"
        meta["pdf:Producer"] = "XMP producer"
        meta["xmp:CreateDate"] = "2023-03-04T05:06:07+02:00"
    if "/Info" in pdf.trailer:
        del pdf.trailer["/Info"]
    save(pdf, folder, "xmp.pdf", fix_metadata_version=False)

    # dc:title only in a named language, dc:description an empty alternative, and Info
    # texts beside them, as some LaTeX packages write it.
    pdf = pages(Pdf.new(), 1)
    pdf.docinfo = pdf.make_indirect(Dictionary(Title=String("Info title"), Subject=String("Info subject")))
    packet = (b'<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>'
              b'<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
              b'<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/">'
              b'<dc:title><rdf:Alt><rdf:li xml:lang="en">English title</rdf:li>'
              b'<rdf:li xml:lang="de">Deutscher Titel</rdf:li></rdf:Alt></dc:title>'
              b'<dc:description><rdf:Alt/></dc:description>'
              b'</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end="w"?>')
    pdf.Root.Metadata = pdf.make_stream(packet, Type=Name.Metadata, Subtype=Name.XML)
    save(pdf, folder, "xmp_lang.pdf", fix_metadata_version=False)

    # Neither Info nor XMP.
    pdf = pages(Pdf.new(), 1)
    save(pdf, folder, "bare.pdf")

    # A date entry that is no date.
    pdf = pages(Pdf.new(), 1)
    pdf.docinfo = pdf.make_indirect(Dictionary(CreationDate=String("yesterday")))
    save(pdf, folder, "baddate.pdf", fix_metadata_version=False)

    for name, kwargs in PERMISSIONS.items():
        pdf = pages(Pdf.new(), 2)
        enc = pikepdf.Encryption(owner="owner", user="user", R=4, aes=True,
                                 allow=pikepdf.Permissions(**kwargs))
        save(pdf, folder, "enc_%s.pdf" % name, encryption=enc)
    # Opens without a password; only the owner's rights are restricted.
    pdf = pages(Pdf.new(), 1)
    save(pdf, folder, "enc_openuser.pdf",
         encryption=pikepdf.Encryption(owner="owner", user="", R=6,
                                       allow=pikepdf.Permissions(extract=False, modify_other=False)))
    pdf = pages(Pdf.new(), 1)
    save(pdf, folder, "enc_aes256.pdf", encryption=pikepdf.Encryption(owner="o256", user="u256", R=6))

    subprocess.run(["qpdf", "--linearize", os.path.join(folder, "info.pdf"),
                    os.path.join(folder, "linearized.pdf")], check=True)

    # XFA forms.
    for name, xfa, needs in (("xfa_dynamic.pdf", "stream", True), ("xfa_static.pdf", "array", None),
                             ("xfa_false.pdf", "stream", False), ("xfa_name.pdf", "name", True),
                             ("xfa_dict.pdf", "dict", None)):
        pdf = pages(Pdf.new(), 1)
        packet = pdf.make_stream(b'<xdp:xdp xmlns:xdp="http://ns.adobe.com/xdp/"></xdp:xdp>')
        if xfa == "stream":
            value = packet
        elif xfa == "array":
            value = Array([String("xdp:xdp"), packet])
        elif xfa == "name":
            value = Name("/Something")
        else:
            value = Dictionary(A=1)
        pdf.Root.AcroForm = pdf.make_indirect(Dictionary(Fields=Array([]), XFA=value))
        if needs is not None:
            pdf.Root.NeedsRendering = needs
        save(pdf, folder, name)

    # A portfolio: its own page is only the cover.
    pdf = pages(Pdf.new(), 1)
    inner = pages(Pdf.new(), 2)
    inner_path = os.path.join(folder, "portfolio_inner.pdf")
    inner.save(inner_path)
    with open(inner_path, "rb") as f:
        spec = pikepdf.AttachedFileSpec(pdf, f.read(), mime_type="application/pdf")
    pdf.attachments["inner.pdf"] = spec
    pdf.Root.Collection = Dictionary(Type=Name.Collection, View=Name.D)
    save(pdf, folder, "portfolio.pdf")

    # Conformance claims.
    for name, part, level in (("pdfa1b.pdf", "1", "B"), ("pdfa2u.pdf", "2", "U"), ("pdfa3a.pdf", "3", "A")):
        pdf = pages(Pdf.new(), 1)
        with pdf.open_metadata(set_pikepdf_as_editor=False) as meta:
            meta["pdfaid:part"] = part
            meta["pdfaid:conformance"] = level
        save(pdf, folder, name, min_version="1.7" if part != "1" else "1.4", fix_metadata_version=False)
    for version in ("1.3", "1.5", "2.0"):
        pdf = pages(Pdf.new(), 1)
        save(pdf, folder, "version%s.pdf" % version.replace(".", ""), min_version=version,
             force_version=version)

    # No pages at all.
    pdf = Pdf.new()
    save(pdf, folder, "nopages.pdf")

    with open(os.path.join(folder, "notpdf.pdf"), "wb") as f:
        f.write(b"This is plain text and no PDF file at all.\n" * 20)
    with open(os.path.join(folder, "empty.pdf"), "wb") as f:
        pass
    # Three pages written before their tree and catalog, the file cut after the pages.
    pdf = pages(Pdf.new(), 3)
    pdf.Root.Pages.MediaBox = Array([0, 0, 300, 300])
    for page in pdf.pages:
        del page.obj["/MediaBox"]
    raw = os.path.join(folder, "lostroot_full.pdf")
    pdf.save(raw, object_stream_mode=pikepdf.ObjectStreamMode.disable, qdf=True)
    with open(raw, "rb") as f:
        data = f.read()
    cut = data.index(b"endobj", data.index(b"%% Contents for page 3")) + len(b"endobj\n")
    with open(os.path.join(folder, "lostroot.pdf"), "wb") as f:
        # Keep the header and the objects up to page 3's content; lose the catalog and the
        # tree, which qpdf writes first, by blanking them.
        body = data[:cut]
        root_start = body.index(b"1 0 obj")
        root_end = body.index(b"endobj", root_start) + len(b"endobj")
        pages_start = body.index(b"2 0 obj")
        pages_end = body.index(b"endobj", pages_start) + len(b"endobj")
        body = (body[:root_start] + b" " * (root_end - root_start) + body[root_end:pages_start] +
                b" " * (pages_end - pages_start) + body[pages_end:])
        f.write(body)

    with open(os.path.join(folder, "info.pdf"), "rb") as f:
        data = f.read()
    with open(os.path.join(folder, "truncated.pdf"), "wb") as f:
        f.write(data[:len(data) // 3])


def surviving_pages(path, cut):
    """The pages of a file whose dictionaries lie wholly in its first cut bytes, by qpdf's
    cross-reference table of the whole file: an uncompressed one when its endobj does, one
    in an object stream when its bytes (up to the stream's next object) lie within what the
    stream's data left by the cut decodes to."""
    import re
    import zlib
    with open(path, "rb") as f:
        data = f.read()
    xref = subprocess.run(["qpdf", "--show-xref", path], capture_output=True, text=True, check=True).stdout
    entries = {}
    for line in xref.splitlines():
        number, entry = line.split(": ", 1)
        entries[int(number.split("/")[0])] = entry

    def offset(n):
        m = re.search(r"offset = (\d+)", entries.get(n, ""))
        return int(m.group(1)) if m else None

    def whole(n):
        at = offset(n)
        end = data.find(b"endobj", at) if at is not None else -1
        return end >= 0 and end + 6 <= cut

    def in_cut_stream(number, index):
        at = offset(number)
        if at is None or at >= cut:
            return False
        start = data.find(b"stream", at)
        head = data[at:start]
        first = int(re.search(rb"/First\s+(\d+)", head).group(1))
        length = int(re.search(rb"/Length\s+(\d+)", head).group(1))
        start += 6
        start += 2 if data[start:start + 2] == b"\r\n" else 1
        decoded = zlib.decompress(data[start:start + length])
        offsets = [int(v) + first for v in decoded[:first].split()[1::2]]
        end = offsets[index + 1] if index + 1 < len(offsets) else len(decoded)
        try:
            left = zlib.decompressobj().decompress(data[start:min(start + length, cut)])
        except zlib.error:
            return False
        return len(left) >= end

    def inside(n):
        entry = entries.get(n, "")
        m = re.search(r"compressed; stream = (\d+), index = (\d+)", entry)
        if m:
            return whole(int(m.group(1))) or in_cut_stream(int(m.group(1)), int(m.group(2)))
        return whole(n)

    with pikepdf.open(path) as pdf:
        return sum(1 for page in pdf.pages if inside(page.objgen[0]))


if __name__ == "__main__":
    if sys.argv[1] == "--surviving":
        for path, cut in zip(sys.argv[2::2], sys.argv[3::2]):
            print(surviving_pages(path, int(cut)))
    else:
        main()
