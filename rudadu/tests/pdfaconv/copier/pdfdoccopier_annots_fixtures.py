"""Writes the inputs of the converter's annotation, action, form and array rule tests
into the folder given as the only argument (pikepdf; the signed document also needs
openssl, certutil, pk12util and poppler's pdfsig, and is left out without them):

    annots.pdf        one page with every annotation subtype, with and without AP,
                      hidden and NoView flags, CA/BM/C, check boxes and a radio group,
                      links with GoTo and URI actions, a widget with an action
    ca_only.pdf       a square whose CA is 1.0 and one whose CA is 0 (no events)
    render.pdf        annotations that all have appearances, for render comparison
    actions.pdf       links with URI, JavaScript, Launch, Named, GoToR, GoToE and other
                      actions, a JavaScript OpenAction, a field with SubmitForm
    forms.pdf         an AcroForm with NeedAppearances, an XFA array, SigFlags and CO
    forms_xfa_string.pdf  XFA given as a string
    forms_fields_dict.pdf Fields given as a dictionary
    sig_unsigned.pdf  a visible signature field with an appearance, not signed
    sig_cases.pdf     signature widgets (hidden, no height, unsigned, visible with NM)
    signed.pdf        the same signed by pdfsig (when the tools are there), its look
                      given back by an update after the signature
    arrays.pdf        two pages with boxes, destinations and colour-space arrays of the
                      edge cases, a direct annotation in Annots
"""
import os
import re
import shutil
import subprocess
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "testsupport"))
import vorlex_test_keys  # noqa: E402  (keys made once per build tree, certificates per run)

import pikepdf
from pikepdf import Array, Dictionary, Name, String


def stream(pdf, data, **entries):
    s = pikepdf.Stream(pdf, data)
    for k, v in entries.items():
        s[Name("/" + k)] = v
    return s


def form(pdf, content, bbox, **entries):
    return stream(pdf, content, Type=Name.XObject, Subtype=Name.Form, BBox=Array(bbox), **entries)


def annot(pdf, subtype, rect, **entries):
    d = Dictionary(Type=Name.Annot, Subtype=Name("/" + subtype), Rect=Array(rect))
    for k, v in entries.items():
        d[Name("/" + k)] = v
    return pdf.make_indirect(d)


def new_doc(pages=1):
    pdf = pikepdf.new()
    for _ in range(pages):
        pdf.add_blank_page(page_size=(612, 792))
    for page in pdf.pages:
        page.obj.Contents = pdf.make_indirect(stream(pdf, b"0.9 g 0 0 612 792 re f\n"))
    return pdf


def filespec(pdf, name, data):
    ef = stream(pdf, data, Type=Name.EmbeddedFile)
    return pdf.make_indirect(Dictionary(Type=Name.Filespec, F=String(name), UF=String(name),
                                        EF=Dictionary(F=ef)))


def write_annots(path):
    pdf = new_doc()
    page = pdf.pages[0]
    red = form(pdf, b"1 0 0 rg 0 0 100 50 re f\n", [0, 0, 100, 50])
    blue = form(pdf, b"0 0 1 rg 0 0 20 20 re f\n", [0, 0, 20, 20])
    on = form(pdf, b"0 g 2 2 16 16 re f\n", [0, 0, 20, 20])
    off = form(pdf, b"1 g 2 2 16 16 re f\n", [0, 0, 20, 20])
    dest_page = page.obj
    annots = [
        annot(pdf, "Text", [10, 740, 30, 760], T=String("text-noF"), Contents=String("note")),
        annot(pdf, "Text", [40, 740, 60, 760], T=String("text-F1"), F=1),
        annot(pdf, "Square", [100, 600, 200, 650], T=String("square-ap"), F=4, CA=0.5, BM=Name.Multiply,
              C=Array([1, 0, 0]), IC=Array([0, 0, 1]), AP=Dictionary(N=red)),
        annot(pdf, "Square", [220, 600, 320, 650], T=String("square-hidden"), F=2, AP=Dictionary(N=red)),
        annot(pdf, "Circle", [340, 600, 440, 650], T=String("circle-noview"), F=32 | 4, AP=Dictionary(N=red)),
        annot(pdf, "Movie", [10, 500, 110, 550], T=String("movie"), F=4,
              Movie=Dictionary(F=String("clip.mov"))),
        annot(pdf, "Screen", [120, 500, 220, 550], T=String("screen"), F=4),
        annot(pdf, "3D", [230, 500, 330, 550], T=String("3d"), F=4, **{"3DD": Dictionary(Type=Name("/3D"))}),
        annot(pdf, "Polygon", [340, 500, 440, 550], T=String("polygon"), F=4,
              Vertices=Array([340, 500, 440, 500, 390, 550]), AP=Dictionary(N=blue)),
        annot(pdf, "FileAttachment", [450, 500, 470, 520], T=String("attachment"), F=4,
              FS=filespec(pdf, "att.txt", b"attached text\n")),
        annot(pdf, "Link", [10, 400, 110, 420], T=String("link-goto"), F=4,
              A=Dictionary(S=Name.GoTo, D=Array([dest_page, Name.Fit]))),
        annot(pdf, "Link", [120, 400, 220, 420], T=String("link-uri"), F=4,
              A=Dictionary(S=Name.URI, URI=String("http://example.com/a b"))),
        annot(pdf, "Ink", [230, 400, 330, 420], T=String("ink"), F=4,
              InkList=Array([Array([230, 400, 330, 420])]), AP=Dictionary(N=blue)),
        annot(pdf, "Square", [340, 400, 440, 420], T=String("square-aa"), F=4,
              AA=Dictionary(E=Dictionary(S=Name.JavaScript, JS=String("app.alert(1)"))), AP=Dictionary(N=red)),
        annot(pdf, "Square", [450, 400, 550, 420], T=String("square-states"), F=4, AS=Name.B,
              AP=Dictionary(N=Dictionary(A=red, B=blue))),
    ]
    popup = annot(pdf, "Popup", [10, 300, 110, 350], T=String("popup"), F=4)
    annots.append(popup)
    # Widgets: a text field with a URI action, a check box with two states, one with a
    # single stream and value /On, a radio group of two kids.
    text = annot(pdf, "Widget", [10, 200, 110, 220], T=String("name"), FT=Name.Tx, F=4,
                 A=Dictionary(S=Name.URI, URI=String("http://example.com/")), AP=Dictionary(N=red))
    check = annot(pdf, "Widget", [120, 200, 140, 220], T=String("check"), FT=Name.Btn, F=4, V=Name.Yes,
                  AS=Name.Yes, AP=Dictionary(N=Dictionary(Yes=on, Off=off)))
    single = annot(pdf, "Widget", [150, 200, 170, 220], T=String("single"), FT=Name.Btn, F=4, V=Name.On,
                   AP=Dictionary(N=on))
    radio = pdf.make_indirect(Dictionary(FT=Name.Btn, Ff=49152, T=String("radio"), V=Name.r1))
    kids = []
    for i, state in enumerate(("r1", "r2")):
        kid = annot(pdf, "Widget", [200 + 30 * i, 200, 220 + 30 * i, 220], F=4, Parent=radio,
                    AS=Name("/" + state) if i == 0 else Name.Off,
                    AP=Dictionary(N=Dictionary(**{state: on, "Off": off})))
        kids.append(kid)
    radio.Kids = Array(kids)
    annots += [text, check, single] + kids
    page.obj.Annots = Array(annots)
    pdf.Root.AcroForm = Dictionary(Fields=Array([text, check, single, radio]))
    pdf.save(path)


def write_ca_only(path):
    pdf = new_doc()
    red = form(pdf, b"1 0 0 rg 0 0 100 50 re f\n", [0, 0, 100, 50])
    pdf.pages[0].obj.Annots = Array([
        annot(pdf, "Square", [100, 600, 200, 650], F=4, CA=1.0, AP=Dictionary(N=red)),
        annot(pdf, "Square", [220, 600, 320, 650], F=4, CA=0, BM=Name.Normal, AP=Dictionary(N=red)),
    ])
    pdf.save(path)


def write_render(path):
    pdf = new_doc()
    red = form(pdf, b"1 0 0 rg 0 0 100 50 re f 0 0 1 RG 4 w 10 10 80 30 re S\n", [0, 0, 100, 50])
    # A form placed by its matrix: drawn at a scale of two on its rectangle.
    turned = form(pdf, b"0 0.6 0 rg 0 0 50 25 re f\n", [0, 0, 50, 25], Matrix=Array([1, 0, 0, 1, 5, 5]))
    on = form(pdf, b"0 g 2 2 16 16 re f\n", [0, 0, 20, 20])
    off = form(pdf, b"1 0 1 rg 2 2 16 16 re f\n", [0, 0, 20, 20])
    pdf.pages[0].obj.Annots = Array([
        annot(pdf, "Square", [100, 600, 200, 650], F=4, AP=Dictionary(N=red)),
        annot(pdf, "Stamp", [100, 400, 300, 500], F=4, AP=Dictionary(N=red)),
        annot(pdf, "Circle", [300, 600, 400, 650], F=4, AP=Dictionary(N=turned)),
        annot(pdf, "Square", [400, 300, 500, 350], F=2, AP=Dictionary(N=red)),
        annot(pdf, "Widget", [100, 200, 120, 220], T=String("c1"), FT=Name.Btn, F=4, V=Name.Yes, AS=Name.Yes,
              AP=Dictionary(N=Dictionary(Yes=on, Off=off))),
        annot(pdf, "Widget", [150, 200, 170, 220], T=String("c2"), FT=Name.Btn, F=4, V=Name.Off, AS=Name.Off,
              AP=Dictionary(N=Dictionary(Yes=on, Off=off))),
    ])
    pdf.Root.AcroForm = Dictionary(Fields=Array([a for a in pdf.pages[0].obj.Annots if "/T" in a]))
    pdf.save(path)


def write_actions(path):
    pdf = new_doc(2)
    page = pdf.pages[0]
    links = []

    def link(name, action):
        links.append(annot(pdf, "Link", [10, 780 - 14 * len(links), 200, 792 - 14 * len(links)],
                           T=String(name), F=4, A=action))

    def launch(name):
        link("launch:" + name, Dictionary(S=Name.Launch, F=String(name)))

    def js(script):
        link("js:" + script, Dictionary(S=Name.JavaScript, JS=String(script)))

    link("uri-utf8", Dictionary(S=Name.URI, URI=String("http://example.com/\u00fc".encode("utf-8"))))
    link("uri-encoded", Dictionary(S=Name.URI, URI=String("http://example.com/a%20b")))
    link("uri-percent", Dictionary(S=Name.URI, URI=String("http://example.com/100%")))
    link("uri-space", Dictionary(S=Name.URI, URI=String("http://example.com/a b"), IsMap=True))
    link("uri-next", Dictionary(S=Name.URI, URI=String("http://example.com/first"),
                                Next=Dictionary(S=Name.URI, URI=String("http://example.com/second"))))
    js('app.launchURL("http://example.com/x y", true);')
    js('app.launchURL("javascript:app.alert(1)");')
    js('app.launchURL("file:///etc/passwd");')
    js("app.launchURL('https://example.com/s');")
    js('app.launchURL("ftp://example.com/f");')
    js('app.launchURL("mailto:someone@example.com");')
    js('  app.launchURL(" JavaScript:x");')
    js("app.alert('hello');")
    for name in ("run.sh", "x.desktop", "tool.jar", "setup.py", "a.sh", "program", "EVIL.EXE", "evil.exe.",
                 "Setup.MSI", "script.ps1", "/usr/bin/tool", "c:\\tools\\run.cmd", "/home/u/doc.txt", "doc.pdf",
                 "a.b"):
        launch(name)
    link("named-next", Dictionary(S=Name.Named, N=Name.NextPage))
    link("named-print", Dictionary(S=Name.Named, N=Name.Print))
    link("gotor", Dictionary(S=Name.GoToR, F=String("other.pdf"), D=Array([3, Name.Fit]), Type=Name.Foo))
    link("gotoe", Dictionary(S=Name.GoToE, T=Dictionary(R=Name.C, N=String("att.pdf")), D=Array([0, Name.Fit])))
    link("gotor-negative", Dictionary(S=Name.GoToR, F=String("other.pdf"), D=Array([-1, Name.Fit])))
    link("gotor-nofile", Dictionary(S=Name.GoToR, D=Array([1, Name.Fit])))
    link("gotoe-bare", Dictionary(S=Name.GoToE, D=Array([0, Name.Fit])))
    link("goto-nodest", Dictionary(S=Name.GoTo))
    link("sound", Dictionary(S=Name.Sound, Sound=pdf.make_indirect(stream(pdf, b"\0\0", R=8000))))
    link("no-s", Dictionary(URI=String("http://example.com/nos")))
    link("hide", Dictionary(S=Name.Hide, T=String("x")))
    page.obj.Annots = Array(links)
    pdf.Root.OpenAction = Dictionary(S=Name.JavaScript, JS=String("app.alert('open');"))
    # A field that is not merged with its widget, with actions of its own.
    widget = annot(pdf, "Widget", [300, 100, 400, 120], F=4)
    field = pdf.make_indirect(Dictionary(FT=Name.Tx, T=String("submit"), Kids=Array([widget]),
                                         A=Dictionary(S=Name.SubmitForm, F=String("http://example.com/submit")),
                                         AA=Dictionary(K=Dictionary(S=Name.JavaScript, JS=String("x")))))
    widget.Parent = field
    pdf.pages[1].obj.Annots = Array([widget])
    pdf.Root.AcroForm = Dictionary(Fields=Array([field]))
    pdf.save(path)


def write_forms(folder):
    for name, xfa, fields in (("forms.pdf", "array", "array"), ("forms_xfa_string.pdf", "string", "array"),
                              ("forms_fields_dict.pdf", None, "dict")):
        pdf = new_doc()
        widget = annot(pdf, "Widget", [10, 10, 110, 30], T=String("f"), FT=Name.Tx, F=4, V=String("v"))
        pdf.pages[0].obj.Annots = Array([widget])
        acro = Dictionary(NeedAppearances=True, SigFlags=3, CO=Array([widget]),
                          DA=String("/Helv 0 Tf 0 g"))
        acro.Fields = Array([widget]) if fields == "array" else Dictionary(A=widget)
        if xfa == "array":
            acro.XFA = Array([String("template"), pdf.make_indirect(stream(pdf, b"<template/>"))])
        elif xfa == "string":
            acro.XFA = String("<xdp/>")
        pdf.Root.AcroForm = acro
        pdf.save(os.path.join(folder, name))


def write_signature_field(path):
    pdf = new_doc()
    look = form(pdf, b"0 0 0.5 rg 0 0 150 40 re f 1 g 10 10 130 20 re f\n", [0, 0, 150, 40])
    sig = annot(pdf, "Widget", [100, 100, 250, 140], T=String("Sig1"), FT=Name.Sig, F=4, P=pdf.pages[0].obj,
                AP=Dictionary(N=look))
    pdf.pages[0].obj.Annots = Array([sig])
    pdf.Root.AcroForm = Dictionary(Fields=Array([sig]))
    pdf.save(path)


def write_signature_cases(path):
    """Signature widgets with signature dictionaries made here (not signed): hidden, with
    no height, without V, and a visible one with NM and StructParent."""
    pdf = new_doc()
    look = form(pdf, b"0 0.5 0 rg 0 0 100 30 re f\n", [0, 0, 100, 30])

    def sig_value():
        return Dictionary(Type=Name.Sig, Filter=Name("/Adobe.PPKLite"), SubFilter=Name("/adbe.pkcs7.detached"),
                          Contents=String(b"\0" * 16), ByteRange=Array([0, 10, 20, 30]))

    widgets = [
        annot(pdf, "Widget", [10, 10, 110, 40], T=String("hidden"), FT=Name.Sig, F=2, V=sig_value(),
              AP=Dictionary(N=look)),
        annot(pdf, "Widget", [10, 50, 110, 50], T=String("flat"), FT=Name.Sig, F=4, V=sig_value(),
              AP=Dictionary(N=look)),
        annot(pdf, "Widget", [10, 100, 110, 130], T=String("unsigned"), FT=Name.Sig, F=4, AP=Dictionary(N=look)),
        annot(pdf, "Widget", [200, 100, 300, 130], T=String("visible"), FT=Name.Sig, F=4, V=sig_value(),
              NM=String("my-name"), StructParent=7, AP=Dictionary(N=look)),
    ]
    pdf.pages[0].obj.Annots = Array(widgets)
    pdf.Root.AcroForm = Dictionary(Fields=Array(widgets), SigFlags=3)
    pdf.save(path)


def run(*args):
    return subprocess.run(args, check=True, capture_output=True).stdout


def sign(folder, src, dst):
    if not all(shutil.which(t) for t in ("openssl", "certutil", "pk12util", "pdfsig")):
        return
    nss = os.path.join(folder, "nss")
    os.makedirs(nss, exist_ok=True)
    db = "sql:" + nss
    p = lambda name: os.path.join(folder, name)
    run("certutil", "-N", "-d", db, "--empty-password")
    run("openssl", "req", "-x509", "-key", vorlex_test_keys.rsa_file(p("signer.key"), "pdfdoccopier_annots-signer-key"), "-out",
        p("signer.crt"), "-days", "3650", "-subj", "/CN=Annotation Test Signer",
        "-addext", "keyUsage=critical,digitalSignature,nonRepudiation")
    run("openssl", "pkcs12", "-export", "-inkey", p("signer.key"), "-in", p("signer.crt"), "-name", "signer",
        "-passout", "pass:", "-out", p("signer.p12"))
    run("pk12util", "-i", p("signer.p12"), "-d", db, "-W", "")
    run("pdfsig", "-nssdir", db, "-nick", "signer", "-sign", "Sig1", src, dst)


def restore_look(src, dst):
    """pdfsig gives the signed widget an empty appearance: an incremental update after
    the signature gives it a visible one again (the signed revision stays intact)."""
    with open(src, "rb") as f:
        data = f.read()
    pdf = pikepdf.open(src)
    widget = pdf.pages[0].obj.Annots[0]
    number = widget.objgen[0]
    size = int(pdf.trailer.Size)
    prev = int(re.findall(rb"startxref\s+(\d+)", data)[-1])
    root = pdf.Root.objgen[0]
    kept = pikepdf.Dictionary({k: widget[k] for k in widget.keys() if k != "/AP"})
    body = kept.unparse()[:-2] + b" /AP << /N %d 0 R >> >>" % size
    look = b"0 0 0.5 rg 0 0 150 40 re f 1 g 10 10 130 20 re f\n"
    out = bytearray(data)
    if not out.endswith(b"\n"):
        out += b"\n"
    at_widget = len(out)
    out += b"%d 0 obj\n%s\nendobj\n" % (number, body)
    at_look = len(out)
    out += b"%d 0 obj\n<< /Type /XObject /Subtype /Form /BBox [0 0 150 40] /Length %d >>\nstream\n%sendstream\nendobj\n" % (
        size, len(look), look)
    xref = len(out)
    out += b"xref\n%d 1\n%010d 00000 n \n%d 1\n%010d 00000 n \n" % (number, at_widget, size, at_look)
    out += b"trailer\n<< /Size %d /Root %d 0 R /Prev %d >>\nstartxref\n%d\n%%%%EOF\n" % (size + 1, root, prev, xref)
    with open(dst, "wb") as f:
        f.write(bytes(out))


def write_arrays(path):
    pdf = new_doc(2)
    p1, p2 = pdf.pages[0].obj, pdf.pages[1].obj
    p1.MediaBox = Array([0, 0, 20000, 500])
    p1.CropBox = Array([10, 10, 10, 50])
    p1.TrimBox = Array([0, 0, 1, 1])
    p2.MediaBox = Array([0, 0, 14400, 500])
    p2.ArtBox = Array([100, 200, 0, 0])
    fn1 = pdf.make_indirect(Dictionary(FunctionType=2, Domain=Array([0, 1]), C0=Array([0, 0, 0, 0]),
                                       C1=Array([1, 0, 0, 0]), N=1))
    fn2 = pdf.make_indirect(Dictionary(FunctionType=2, Domain=Array([0, 1]), C0=Array([0, 0, 0, 0]),
                                       C1=Array([0, 1, 0, 0]), N=1))
    fn3 = pdf.make_indirect(Dictionary(FunctionType=2, Domain=Array([0, 1]), C0=Array([0, 0, 0, 0]),
                                       C1=Array([0, 0, 1, 0]), N=1))
    fn4 = pdf.make_indirect(Dictionary(FunctionType=2, Domain=Array([0, 1, 0, 1]), C0=Array([0, 0, 0, 0]),
                                       C1=Array([1, 1, 0, 0]), N=1))
    spaces = Dictionary(
        IxRGB=Array([Name.Indexed, Name.RGB, 1, String(b"\x00\x00\x00\xff\xff\xff")]),
        IxG=Array([Name.I, Name.G, 1, String(b"\x00\xff")]),
        IxCMYK=Array([Name.Indexed, Name.CMYK, 0, String(b"\x00\x00\x00\xff")]),
        IxArr=Array([Name.Indexed, Array([Name.DeviceRGB]), 1, String(b"\x00\x00\x00\xff\xff\xff")]),
        Sp1=Array([Name.Separation, Name.Spot, Name.DeviceCMYK, fn1]),
        Sp2=Array([Name.Separation, Name.Spot, Name.DeviceCMYK, fn2]),
        Dn1=Array([Name.DeviceN, Array([Name.Lonely]), Name.DeviceCMYK, fn3]),
        Dn2=Array([Name.DeviceN, Array([Name.Cyan, Name.Magenta]), Name.DeviceCMYK, fn4,
                   Dictionary(Colorants=Dictionary())]),
    )
    content = b"".join(b"/%s cs 0 sc 0 0 10 10 re f\n" % n.encode() for n in
                       ("IxRGB", "IxG", "IxCMYK", "IxArr", "Sp1", "Sp2", "Dn1")) + b"/Dn2 cs 0 0 sc 0 0 10 10 re f\n" + \
        b"/OC /G1 BDC 0 0 5 5 re f EMC\n"
    p1.Contents = pdf.make_indirect(stream(pdf, content))
    # Optional content: G1 is used on the page (copied with it), G2 is not.
    g1 = pdf.make_indirect(Dictionary(Type=Name.OCG, Name=String("one")))
    g2 = pdf.make_indirect(Dictionary(Type=Name.OCG, Name=String("two")))
    p1.Resources = Dictionary(ColorSpace=spaces, Properties=Dictionary(G1=g1))
    pdf.Root.OCProperties = Dictionary(
        OCGs=Array([g1, g2]),
        D=Dictionary(ON=Array([g1, Dictionary(Type=Name.OCG, Name=String("direct"))]), OFF=Array([g2]),
                     Order=Array([g1, Array([String("label"), g1, Name.Foo]), Name.Bar])))
    # Destinations: a page number past the end, a short FitR, an unknown kind and a string
    # parameter; a direct annotation.
    links = []
    for i, dest in enumerate((Array([3, Name.XYZ, 0, 792, 0]), Array([p1, Name.FitR, 1, 2]),
                              Array([p2, Name.Foo, 1, 2]), Array([p1, Name.XYZ, String("x"), 700.5, Name.Z]),
                              Array([p2, Name.FitH]))):
        links.append(annot(pdf, "Link", [10, 10 + 20 * i, 100, 25 + 20 * i], F=4, Dest=dest,
                           T=String("dest%d" % i)))
    links.append(Dictionary(Type=Name.Annot, Subtype=Name.Text, Rect=Array([200, 10, 220, 30]), F=4,
                            T=String("direct")))
    p2.Annots = Array(links)
    pdf.save(path)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    p = lambda name: os.path.join(folder, name)
    write_annots(p("annots.pdf"))
    write_ca_only(p("ca_only.pdf"))
    write_render(p("render.pdf"))
    write_actions(p("actions.pdf"))
    write_forms(folder)
    write_signature_field(p("sig_unsigned.pdf"))
    write_signature_cases(p("sig_cases.pdf"))
    write_arrays(p("arrays.pdf"))
    try:
        sign(folder, p("sig_unsigned.pdf"), p("signed_empty.pdf"))
        if os.path.exists(p("signed_empty.pdf")):
            restore_look(p("signed_empty.pdf"), p("signed.pdf"))
    except subprocess.CalledProcessError as e:
        sys.stderr.write("signing failed: %s\n" % e.stderr.decode(errors="replace"))


if __name__ == "__main__":
    main(sys.argv[1])
