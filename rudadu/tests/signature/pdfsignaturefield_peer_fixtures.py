#!/usr/bin/python3
"""Third-party signed inputs and crafted field trees: pdfsignaturefield_peer_fixtures.py OUTDIR.

The signed inputs come from poppler's `pdfsig -add-signature` with a key of an NSS database
(made here by certutil and pk12util, its test CA trusted). An incremental update written
here drops SigFlags from a signed file; hostile gaps are written over a signed file's value
gap without moving a byte. The crafted trees are pikepdf documents.
"""
import os
import re
import subprocess
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "testsupport"))
import vorlex_test_keys  # noqa: E402  (keys made once per build tree, certificates per run)

import pikepdf


def run(*args, cwd=None):
    return subprocess.run(args, check=True, capture_output=True, cwd=cwd).stdout


def make_nss(folder):
    nss = os.path.join(folder, "nss")
    os.makedirs(nss, exist_ok=True)
    db = "sql:" + nss
    run("certutil", "-N", "-d", db, "--empty-password")
    p = lambda name: os.path.join(folder, name)
    run("openssl", "req", "-x509", "-key", vorlex_test_keys.rsa_file(p("ca.key"), "pdfsignaturefield-ca-key"), "-out", p("ca.crt"),
        "-days", "3650", "-subj", "/CN=Vorlex Test CA", "-addext", "basicConstraints=critical,CA:true",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("openssl", "req", "-new", "-key", vorlex_test_keys.rsa_file(p("signer.key"), "pdfsignaturefield-signer-key"), "-out", p("signer.csr"),
        "-subj", "/O=Vorlex Signers/CN=Bob Signer")
    with open(p("signer.ext"), "w") as f:
        f.write("keyUsage=critical,digitalSignature,nonRepudiation\n")
    run("openssl", "x509", "-req", "-in", p("signer.csr"), "-CA", p("ca.crt"), "-CAkey", p("ca.key"),
        "-CAcreateserial", "-out", p("signer.crt"), "-days", "3650", "-extfile", p("signer.ext"))
    run("openssl", "pkcs12", "-export", "-inkey", p("signer.key"), "-in", p("signer.crt"), "-certfile", p("ca.crt"),
        "-name", "signer", "-passout", "pass:", "-out", p("signer.p12"))
    run("pk12util", "-i", p("signer.p12"), "-d", db, "-W", "")
    run("certutil", "-A", "-d", db, "-n", "ca", "-t", "CT,C,C", "-i", p("ca.crt"))
    return db


def pdfsig_sign(db, src, dst, field):
    run("pdfsig", "-add-signature", "-nssdir", db, "-nick", "signer", "-new-signature-field-name", field,
        "-reason", "Testing", src, dst)


def drop_sigflags(data):
    """Appends a revision whose AcroForm is the last one without SigFlags."""
    with pikepdf.open(__import__("io").BytesIO(data)) as pdf:
        form = pdf.Root.AcroForm
        number = form.objgen[0]
        fields = " ".join("%d 0 R" % f.objgen[0] for f in form.Fields)
        size = int(pdf.trailer.Size)
        root = pdf.Root.objgen[0]
        ident = pdf.trailer.ID.unparse().decode("latin-1") if "/ID" in pdf.trailer else None
    prev = int(re.findall(rb"startxref\s+(\d+)", data)[-1])
    out = bytearray(data)
    if not out.endswith(b"\n"):
        out += b"\n"
    at = len(out)
    out += b"%d 0 obj\n<< /Fields [%s] >>\nendobj\n" % (number, fields.encode())
    xref = len(out)
    out += b"xref\n%d 1\n%010d 00000 n \n" % (number, at)
    trailer = "<< /Size %d /Root %d 0 R /Prev %d" % (size, root, prev) + (" /ID " + ident if ident else "") + " >>"
    out += b"trailer\n" + trailer.encode() + b"\nstartxref\n%d\n%%%%EOF\n" % xref
    return bytes(out)


def gap_of(data):
    """The first signature's value gap: the offsets of its "<" and its ">"."""
    m = re.search(rb"/ByteRange\s*\[\s*0\s+(\d+)\s+(\d+)\s+(\d+)\s*\]", data)
    start, end = int(m.group(1)), int(m.group(2))
    assert data[start:start + 1] == b"<" and data[end - 1:end] == b">"
    return start, end - 1


def hostile(data):
    """Same-length edits of the value gap: the name of each and its bytes."""
    start, close = gap_of(data)
    value = data[start + 1:close]
    middle = start + 1 + (len(value) // 4) * 2
    cases = {}

    def edit(name, at, text):
        out = bytearray(data)
        out[at:at + len(text)] = text
        cases[name] = bytes(out)

    # The file must still parse: a literal string in place of the hexadecimal one, a
    # byte range whose gap takes one byte after the ">", line ends among the digits.
    out = bytearray(data)
    out[start:start + 1], out[close:close + 1] = b"(", b")"
    cases["gap-no-open"] = bytes(out)
    m = re.search(rb"/ByteRange\s*\[\s*0\s+(\d+)\s+(\d+)\s+(\d+)\s*\]", data)
    text = m.group(0)
    moved = text.replace(m.group(2), b"%d" % (int(m.group(2)) + 1), 1)
    moved = moved[:moved.rindex(m.group(3))] + b"%d" % (int(m.group(3)) - 1) + moved[moved.rindex(m.group(3)) +
                                                                                   len(m.group(3)):]
    moved = moved.ljust(len(text)) if len(moved) <= len(text) else moved.replace(b" ", b"", 1)
    assert len(moved) == len(text)
    out = bytearray(data)
    out[m.start():m.end()] = moved
    cases["gap-no-close"] = bytes(out)
    edit("gap-space", middle, b" ")
    edit("gap-lines", middle + 6, b"\r\n\t\n")
    edit("gap-lower", start + 1, value.lower())
    edit("gap-zero", start + 1, b"0" * len(value))
    return cases


def crafted(folder):
    def doc(name, fill, pages=1):
        pdf = pikepdf.new()
        for _ in range(pages):
            pdf.add_blank_page(page_size=(612, 792))
        fields = fill(pdf)
        if fields is not None:
            pdf.Root.AcroForm = pdf.make_indirect(pikepdf.Dictionary(Fields=fields))
        pdf.save(os.path.join(folder, name), object_stream_mode=pikepdf.ObjectStreamMode.disable, static_id=True)

    def sigdict(pdf, **entries):
        base = dict(Type=pikepdf.Name.Sig, Filter=pikepdf.Name("/Adobe.PPKLite"),
                    SubFilter=pikepdf.Name("/adbe.pkcs7.detached"), ByteRange=[0, 10, 20, 5],
                    Contents=pikepdf.String(b"\0\0"))
        base.update(entries)
        return pikepdf.Dictionary(**{k: v for k, v in base.items() if v is not None})

    def field(pdf, name, value=None, **entries):
        d = pikepdf.Dictionary(FT=pikepdf.Name.Sig, **entries)
        if name is not None:
            d.T = name
        if value is not None:
            d.V = value
        return pdf.make_indirect(d)

    def mdp(p=None):
        params = pikepdf.Dictionary(Type=pikepdf.Name.TransformParams, V=pikepdf.Name("/1.2"))
        if p is not None:
            params.P = p
        return pikepdf.Dictionary(Type=pikepdf.Name.SigRef, TransformMethod=pikepdf.Name.DocMDP,
                                  TransformParams=params)

    def kinds(pdf):
        fr = pikepdf.Dictionary(Type=pikepdf.Name.SigRef, TransformMethod=pikepdf.Name.FieldMDP)
        return [
            field(pdf, "Indirect", pdf.make_indirect(sigdict(pdf))),
            field(pdf, "Direct", sigdict(pdf, ByteRange=[0, 11, 21, 5])),
            field(pdf, "StringV", pikepdf.String("not a dictionary")),
            field(pdf, "ArrayV", pikepdf.Array([1, 2])),
            field(pdf, "SecondMDP", sigdict(pdf, ByteRange=[0, 12, 22, 5], Reference=[fr, mdp(2)])),
            field(pdf, "MDPNoParams", sigdict(pdf, ByteRange=[0, 13, 23, 5], Reference=[
                pikepdf.Dictionary(Type=pikepdf.Name.SigRef, TransformMethod=pikepdf.Name.DocMDP)])),
            field(pdf, "ReferenceDict", sigdict(pdf, ByteRange=[0, 14, 24, 5], Reference=mdp(1))),
            field(pdf, "MDPString", sigdict(pdf, ByteRange=[0, 15, 25, 5], Reference=[pikepdf.Dictionary(
                TransformMethod=pikepdf.String("DocMDP"))])),
            field(pdf, "StampNoType", sigdict(pdf, ByteRange=[0, 16, 26, 5], Type=None,
                                              SubFilter=pikepdf.Name("/ETSI.RFC3161"))),
            field(pdf, "StampAdbe", sigdict(pdf, ByteRange=[0, 17, 27, 5], Type=pikepdf.Name.DocTimeStamp)),
            field(pdf, "SubFilterString", sigdict(pdf, ByteRange=[0, 18, 28, 5],
                                                  SubFilter=pikepdf.String("adbe.pkcs7.detached"))),
            field(pdf, "X509", sigdict(pdf, ByteRange=[0, 19, 29, 5], SubFilter=pikepdf.Name("/adbe.x509.rsa_sha1"))),
            field(pdf, "Sha1", sigdict(pdf, ByteRange=[0, 9, 30, 5], SubFilter=pikepdf.Name("/adbe.pkcs7.sha1"))),
        ]

    pdf = pikepdf.new()
    pdf.add_blank_page(page_size=(612, 792))
    fields = kinds(pdf)
    pdf.Root.AcroForm = pdf.make_indirect(pikepdf.Dictionary(Fields=fields))
    pdf.save(os.path.join(folder, "kinds.pdf"), object_stream_mode=pikepdf.ObjectStreamMode.disable, static_id=True)

    def widgets(pdf):
        pages = [p.obj for p in pdf.pages]

        def widget(rect, page=None, listed=()):
            w = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Widget,
                                                     Rect=rect, F=4))
            if page is not None:
                w.P = pages[page]
            for n in listed:
                if "/Annots" not in pages[n]:
                    pages[n].Annots = pikepdf.Array()
                pages[n].Annots.append(w)
            return w

        two = field(pdf, "TwoWidgets", Kids=[widget([0, 0, 10, 10], 0, (0,)), widget([0, 0, 20, 20], 1, (1,))])
        for k in two.Kids:
            k.Parent = two
        nop = field(pdf, "KidWithoutP", Kids=[widget([1, 1, 5, 5], None, (1,))])
        merged = widget([10, 10, 10, 50], None, (1, 4))
        merged.FT = pikepdf.Name.Sig
        merged.T = "Shown2and5"
        unlisted = widget([0, 0, 0, 0], 2, (3,))
        unlisted.FT = pikepdf.Name.Sig
        unlisted.T = "NotInAnnots"
        parent = pdf.make_indirect(pikepdf.Dictionary(T="p"))
        mid = pdf.make_indirect(pikepdf.Dictionary(Parent=parent))
        leaf = field(pdf, "x", Parent=mid)
        nameless = field(pdf, None, Parent=parent)
        mid.Kids = [leaf]
        parent.Kids = [mid, nameless]
        return [two, nop, merged, unlisted, parent]

    doc("widgets.pdf", widgets, pages=5)
    doc("fields-dict.pdf", lambda pdf: pikepdf.Dictionary(Kids=[field(pdf, "Hidden")]))

    def far(pdf):
        # Offsets past 2 GiB and 4 GiB sort as 64-bit numbers; no file need be that long.
        return [field(pdf, "Far4G", sigdict(pdf, ByteRange=[0, 4400000000, 4400010000, 10])),
                field(pdf, "Near", sigdict(pdf, ByteRange=[0, 100, 200, 10])),
                field(pdf, "Far2G", sigdict(pdf, ByteRange=[0, 2200000000, 2200010000, 10])),
                field(pdf, "Unsigned")]

    doc("far.pdf", far)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    db = make_nss(folder)
    p = lambda name: os.path.join(folder, name)
    pdf = pikepdf.new()
    for i in range(3):
        pdf.add_blank_page(page_size=(612, 792))
    pdf.save(p("base.pdf"))
    run("qpdf", "--empty", "--pages", p("base.pdf"), "--", p("in.pdf"))
    pdfsig_sign(db, p("in.pdf"), p("one.pdf"), "S1")
    pdfsig_sign(db, p("one.pdf"), p("two.pdf"), "S2")
    data = open(p("two.pdf"), "rb").read()
    with open(p("nosigflags.pdf"), "wb") as f:
        f.write(drop_sigflags(data))
    pdfsig_sign(db, p("nosigflags.pdf"), p("three.pdf"), "S3")
    one = open(p("one.pdf"), "rb").read()
    for name, content in hostile(one).items():
        with open(p(name + ".pdf"), "wb") as f:
            f.write(content)
    dump = p("dump")
    os.makedirs(dump, exist_ok=True)
    run("pdfsig", "-dump", p("two.pdf"), cwd=dump)
    crafted(folder)
    with open(p("nssdb.txt"), "w") as f:
        f.write(db + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
