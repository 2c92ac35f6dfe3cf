#!/usr/bin/python3
"""Keys, an NSS database and input documents for the signer tests: pdfsign_fixtures.py OUTDIR.

OUTDIR receives a test CA and a signer certificate issued by it (ca.crt, signer.p12 with the
password "secret" and the CA in its chain), an NSS database in OUTDIR/nss that trusts the CA
and holds the signer as "signer" (for pdfsig), and the inputs:
  plain.pdf       two pages, PDF 1.4, no form
  form.pdf        an unsigned signature field "Sig1" on page 1 and a text field "Text1"
  xfa.pdf         an XFA form that needs rendering
  needappearances.pdf  NeedAppearances with a text field without appearance, a text field of
                  zero size and a link
  signed.pdf      plain.pdf signed by pdfsig -add-signature (field "Peer")
  nosigflags.pdf  signed.pdf with an appended update whose form has no SigFlags
  subsections.pdf plain.pdf with its cross-reference table cut into two subsections, then
                  signed by pdfsig
  objstm.pdf      three pages, PDF 1.5, objects in object streams, a cross-reference stream
  updated.pdf     plain.pdf with an appended update that changes its Info (two revisions)
  misplaced.pdf   plain.pdf whose table gives the first page's content stream the catalog's
                  offset
"""
import os
import re
import subprocess
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "testsupport"))
import vorlex_test_keys  # noqa: E402  (keys made once per build tree, certificates per run)

import pikepdf


def run(*args, data=None, cwd=None):
    return subprocess.run(args, input=data, check=True, capture_output=True, cwd=cwd).stdout


def make_keys(out):
    p = lambda n: os.path.join(out, n)
    run("openssl", "req", "-x509", "-key", vorlex_test_keys.rsa_file(p("ca.key"), "pdfsign-ca-key"), "-out", p("ca.crt"),
        "-days", "3650", "-subj", "/CN=Vorlex Test CA/O=Vorlex Tests",
        "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("openssl", "req", "-new", "-key", vorlex_test_keys.rsa_file(p("signer.key"), "pdfsign-signer-key"), "-out", p("signer.csr"),
        "-subj", "/CN=Vorlex Signer/O=Vorlex Tests")
    with open(p("signer.ext"), "w") as f:
        f.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,nonRepudiation\n"
                "extendedKeyUsage=emailProtection\n")
    run("openssl", "x509", "-req", "-in", p("signer.csr"), "-CA", p("ca.crt"), "-CAkey", p("ca.key"),
        "-CAcreateserial", "-out", p("signer.crt"), "-days", "3650", "-extfile", p("signer.ext"))
    run("openssl", "pkcs12", "-export", "-inkey", p("signer.key"), "-in", p("signer.crt"), "-certfile", p("ca.crt"),
        "-name", "signer", "-passout", "pass:secret", "-out", p("signer.p12"))
    nss = p("nss")
    os.makedirs(nss, exist_ok=True)
    run("certutil", "-N", "-d", "sql:" + nss, "--empty-password")
    run("certutil", "-A", "-d", "sql:" + nss, "-n", "ca", "-t", "CT,C,C", "-i", p("ca.crt"))
    run("pk12util", "-d", "sql:" + nss, "-i", p("signer.p12"), "-W", "secret", "-K", "")


def plain(path, pages=2, version="1.4"):
    pdf = pikepdf.new()
    for i in range(pages):
        pdf.add_blank_page(page_size=(612, 792))
        pdf.pages[i].obj.Contents = pdf.make_stream(b"BT /F1 12 Tf 72 700 Td (Page %d) Tj ET" % (i + 1))
        pdf.pages[i].obj.Resources = pikepdf.Dictionary(Font=pikepdf.Dictionary(F1=pikepdf.Dictionary(
            Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1, BaseFont=pikepdf.Name.Helvetica)))
    pdf.save(path, min_version=version, force_version=version, object_stream_mode=pikepdf.ObjectStreamMode.disable)


def objstm(path):
    pdf = pikepdf.new()
    for i in range(3):
        pdf.add_blank_page(page_size=(612, 792))
        pdf.pages[i].obj.Contents = pdf.make_stream(b"BT /F1 12 Tf 72 700 Td (Page %d) Tj ET" % (i + 1))
        pdf.pages[i].obj.Resources = pikepdf.Dictionary(Font=pikepdf.Dictionary(F1=pdf.make_indirect(pikepdf.Dictionary(
            Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1, BaseFont=pikepdf.Name.Helvetica))))
    pdf.docinfo = pdf.make_indirect(pikepdf.Dictionary(Title=pikepdf.String("Streams")))
    pdf.save(path, min_version="1.5", force_version="1.5", object_stream_mode=pikepdf.ObjectStreamMode.generate)


def updated(source, path):
    """Appends an unsigned update whose new Info names another title."""
    data = open(source, "rb").read()
    with pikepdf.open(source) as pdf:
        size = int(pdf.trailer.Size)
        root_ref = pdf.Root.objgen
        ids = b"".join(b"<" + bytes(i).hex().encode() + b">" for i in pdf.trailer.ID)
    startxref = int(re.findall(rb"startxref\s+(\d+)", data)[-1])
    out = bytearray(data)
    if not out.endswith(b"\n"):
        out += b"\n"
    offset = len(out)
    out += b"%d 0 obj\n<< /Title (Updated) >>\nendobj\n" % size
    xref = len(out)
    out += b"xref\n0 1\n0000000000 65535 f \n%d 1\n%010d 00000 n \n" % (size, offset)
    out += b"trailer\n<< /Size %d /Root %d %d R /Info %d 0 R /ID [%s] /Prev %d >>\nstartxref\n%d\n%%%%EOF\n" % (
        size + 1, root_ref[0], root_ref[1], size, ids, startxref, xref)
    open(path, "wb").write(bytes(out))


def misplaced(source, path):
    """A table entry that points at another object: readers find the stream by scanning."""
    data = open(source, "rb").read()
    with pikepdf.open(source) as pdf:
        content = pdf.pages[0].obj.Contents.objgen[0]
        root = pdf.Root.objgen[0]
    table = data.rindex(b"\nxref\n") + 1
    lines = data[table:].split(b"\n")
    first = int(lines[1].split()[0])
    rows = lines[2:]
    rows[content - first] = rows[root - first]
    fixed = b"\n".join(lines[:2] + rows)
    assert len(fixed) == len(data) - table
    open(path, "wb").write(data[:table] + fixed)


def form(path):
    pdf = pikepdf.new()
    pdf.add_blank_page(page_size=(612, 792))
    page = pdf.pages[0].obj
    sig = pdf.make_indirect(pikepdf.Dictionary(FT=pikepdf.Name.Sig, Type=pikepdf.Name.Annot,
                                               Subtype=pikepdf.Name.Widget, T="Sig1", Rect=[100, 100, 300, 150],
                                               P=page, F=4))
    text = pdf.make_indirect(pikepdf.Dictionary(FT=pikepdf.Name.Tx, Type=pikepdf.Name.Annot,
                                                Subtype=pikepdf.Name.Widget, T="Text1", Rect=[100, 300, 300, 330],
                                                P=page, F=4, V="hello"))
    page.Annots = pdf.make_indirect(pikepdf.Array([sig, text]))
    pdf.Root.AcroForm = pdf.make_indirect(pikepdf.Dictionary(Fields=[sig, text]))
    pdf.save(path, min_version="1.4", force_version="1.4", object_stream_mode=pikepdf.ObjectStreamMode.disable)


def need_appearances(path):
    """A text field without appearance, a link and a zero-size text field, with NeedAppearances."""
    pdf = pikepdf.new()
    pdf.add_blank_page(page_size=(612, 792))
    page = pdf.pages[0].obj
    font = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1,
                                                BaseFont=pikepdf.Name.Helvetica))
    text = pdf.make_indirect(pikepdf.Dictionary(FT=pikepdf.Name.Tx, Type=pikepdf.Name.Annot,
                                                Subtype=pikepdf.Name.Widget, T="Name", Rect=[100, 300, 300, 330],
                                                P=page, F=4, V="Alice", DA="/Helv 12 Tf 0 g"))
    hidden = pdf.make_indirect(pikepdf.Dictionary(FT=pikepdf.Name.Tx, Type=pikepdf.Name.Annot,
                                                  Subtype=pikepdf.Name.Widget, T="Zero", Rect=[0, 0, 0, 0],
                                                  P=page, F=4, V="x", DA="/Helv 12 Tf 0 g"))
    link = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Link,
                                                Rect=[10, 10, 50, 50], Border=[0, 0, 0]))
    page.Annots = pikepdf.Array([text, hidden, link])
    pdf.Root.AcroForm = pdf.make_indirect(pikepdf.Dictionary(
        Fields=[text, hidden], NeedAppearances=True, DA="/Helv 12 Tf 0 g",
        DR=pikepdf.Dictionary(Font=pikepdf.Dictionary(Helv=font))))
    pdf.save(path, min_version="1.4", force_version="1.4", object_stream_mode=pikepdf.ObjectStreamMode.disable)


def xfa(path):
    """A form whose XFA still needs rendering."""
    pdf = pikepdf.new()
    pdf.add_blank_page(page_size=(612, 792))
    pdf.Root.NeedsRendering = True
    pdf.Root.AcroForm = pdf.make_indirect(pikepdf.Dictionary(
        Fields=[], XFA=pdf.make_stream(b"<xdp:xdp xmlns:xdp='http://ns.adobe.com/xdp/'/>")))
    pdf.save(path)


def drop_sigflags(source, path):
    """Appends an update whose AcroForm lacks SigFlags (a hand-edited file)."""
    data = open(source, "rb").read()
    with pikepdf.open(source) as pdf:
        root = pdf.Root
        acro = root.AcroForm
        if acro.is_indirect:
            num, gen = acro.objgen
            new = pikepdf.Dictionary({k: v for k, v in acro.items() if k != "/SigFlags"})
            body = new.unparse()
        else:
            num, gen = root.objgen
            copy = pikepdf.Dictionary({k: v for k, v in root.items() if k != "/AcroForm"})
            copy.AcroForm = pikepdf.Dictionary({k: v for k, v in acro.items() if k != "/SigFlags"})
            body = copy.unparse()
        size = int(pdf.trailer.Size)
        root_ref = root.objgen
    startxref = int(re.findall(rb"startxref\s+(\d+)", data)[-1])
    out = bytearray(data)
    if not out.endswith(b"\n"):
        out += b"\n"
    offset = len(out)
    out += b"%d %d obj\n" % (num, gen) + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 1\n0000000000 65535 f \n%d 1\n%010d %05d n \n" % (num, offset, gen)
    out += b"trailer\n<< /Size %d /Root %d %d R /Prev %d >>\nstartxref\n%d\n%%%%EOF\n" % (
        size, root_ref[0], root_ref[1], startxref, xref)
    open(path, "wb").write(bytes(out))


def split_subsections(source, path):
    """The first table of a classic file cut into two subsections (same entries)."""
    data = open(source, "rb").read()
    m = re.search(rb"xref\r?\n0 (\d+)\r?\n", data)
    count = int(m.group(1))
    start = m.end()
    entries = data[start:start + 20 * count]
    half = count // 2
    new = b"xref\n0 %d\n" % half + entries[:20 * half] + b"%d %d\n" % (half, count - half) + entries[20 * half:]
    # The table grows by one line: every offset behind it moves by that much.
    out = data[:m.start()] + new + data[start + 20 * count:]
    delta = len(new) - (start + 20 * count - m.start())
    def fix(mm):
        n = int(mm.group(1))
        return b"startxref\n%d" % (n if n <= m.start() else n + delta)
    out = re.sub(rb"startxref\s+(\d+)", fix, out)
    out = re.sub(rb"/Prev (\d+)", lambda mm: b"/Prev %d" % (int(mm.group(1)) if int(mm.group(1)) <= m.start() else int(mm.group(1)) + delta), out)
    open(path, "wb").write(out)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    make_keys(out)
    p = lambda n: os.path.join(out, n)
    plain(p("plain.pdf"))
    objstm(p("objstm.pdf"))
    updated(p("plain.pdf"), p("updated.pdf"))
    misplaced(p("plain.pdf"), p("misplaced.pdf"))
    form(p("form.pdf"))
    need_appearances(p("needappearances.pdf"))
    xfa(p("xfa.pdf"))
    run("pdfsig", "-add-signature", "-nssdir", "sql:" + p("nss"), "-nick", "signer", "-new-signature-field-name",
        "Peer", p("plain.pdf"), p("signed.pdf"))
    drop_sigflags(p("signed.pdf"), p("nosigflags.pdf"))
    split_subsections(p("plain.pdf"), p("split.pdf"))
    run("pdfsig", "-add-signature", "-nssdir", "sql:" + p("nss"), "-nick", "signer", "-new-signature-field-name",
        "Peer", p("split.pdf"), p("subsections.pdf"))


if __name__ == "__main__":
    main()
