#!/usr/bin/python3
"""Signed PDF fixtures for the signature field tests: pdfsignaturefield_fixtures.py OUTDIR.

Each signature is an incremental update that reserves the byte range and the value gap,
fills the byte range, signs the bytes around the gap with `openssl cms -sign -binary
-outform DER` (or puts an `openssl ts` token there for a document time-stamp) and writes
the value into the gap. The signature dictionary's Name is the certificate's common name.
"""
import datetime
import os
import re
import subprocess
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "testsupport"))
import vorlex_test_keys  # noqa: E402  (keys made once per build tree, certificates per run)

import pikepdf

GAP = 8192  # bytes reserved for a signature value
SIGNER = "Alice Example"
TSA = "Vorlex Test TSA"


def run(*args, data=None):
    return subprocess.run(args, input=data, check=True, capture_output=True).stdout


def make_keys(folder):
    key, crt = os.path.join(folder, "signer.key"), os.path.join(folder, "signer.crt")
    run("openssl", "req", "-x509", "-key", vorlex_test_keys.rsa_file(key, "pdfsignaturefield-key"), "-out", crt, "-days", "3650",
        "-subj", "/CN=" + SIGNER + "/O=Vorlex Tests")
    tkey, tcrt = os.path.join(folder, "tsa.key"), os.path.join(folder, "tsa.crt")
    run("openssl", "req", "-x509", "-key", vorlex_test_keys.rsa_file(tkey, "pdfsignaturefield-tkey"), "-out", tcrt, "-days", "3650",
        "-subj", "/CN=" + TSA, "-addext", "extendedKeyUsage=critical,timeStamping")
    cnf = os.path.join(folder, "tsa.cnf")
    with open(cnf, "w") as f:
        f.write("[tsa]\ndefault_tsa = tsa1\n[tsa1]\nserial = %s\ncrypto_device = builtin\n"
                "signer_digest = sha256\ndefault_policy = 1.2.3.4.1\nother_policies = 1.2.3.4.5\n"
                "digests = sha256\naccuracy = secs:1\nordering = yes\ntsa_name = no\ness_cert_id_chain = no\n"
                "ess_cert_id_alg = sha256\n" % os.path.join(folder, "tsaserial"))
    with open(os.path.join(folder, "tsaserial"), "w") as f:
        f.write("01\n")
    return {"key": key, "crt": crt, "tkey": tkey, "tcrt": tcrt, "cnf": cnf, "dir": folder}


def base(path, pages=2, rotate=None, unsigned=()):
    """A plain document; unsigned lists (name, parent name or None) signature fields."""
    pdf = pikepdf.new()
    for i in range(pages):
        pdf.add_blank_page(page_size=(612, 792))
        pdf.pages[i].obj.Contents = pdf.make_stream(b"BT /F1 12 Tf 72 700 Td (Page %d) Tj ET" % (i + 1))
        if rotate:
            pdf.pages[i].obj.Rotate = rotate
    if unsigned:
        fields = pikepdf.Array()
        parents = {}
        for name, parent in unsigned:
            widget = pdf.make_indirect(pikepdf.Dictionary(
                FT=pikepdf.Name.Sig, Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Widget, T=name,
                Rect=[100, 100, 300, 150], P=pdf.pages[0].obj, F=4))
            if "/Annots" not in pdf.pages[0].obj:
                pdf.pages[0].obj.Annots = pikepdf.Array()
            pdf.pages[0].obj.Annots.append(widget)
            if parent:
                if parent not in parents:
                    parents[parent] = pdf.make_indirect(pikepdf.Dictionary(T=parent, Kids=pikepdf.Array()))
                    fields.append(parents[parent])
                parents[parent].Kids.append(widget)
                widget.Parent = parents[parent]
            else:
                fields.append(widget)
        pdf.Root.AcroForm = pdf.make_indirect(pikepdf.Dictionary(Fields=fields))
    pdf.save(path, object_stream_mode=pikepdf.ObjectStreamMode.disable, static_id=True)


def pdf_date(when):
    return when.strftime("D:%Y%m%d%H%M%S+00'00'")


class Increment:
    """New versions of objects appended to a file with their cross-reference section."""

    def __init__(self, data):
        self.data = data
        with pikepdf.open(__import__("io").BytesIO(data)) as pdf:
            self.root = pdf.Root.objgen[0]
            self.root_text = pdf.Root.unparse(resolved=True).decode("latin-1")
            self.pages = [(p.obj.objgen[0], p.obj.unparse(resolved=True).decode("latin-1")) for p in pdf.pages]
            self.size = int(pdf.trailer.Size)
            self.id = pdf.trailer.ID.unparse().decode("latin-1") if "/ID" in pdf.trailer else None
            form = pdf.Root.get("/AcroForm")
            self.fields = [f.objgen[0] for f in form.Fields] if form is not None else []
            self.annots = [[a.objgen[0] for a in p.obj.get("/Annots", [])] for p in pdf.pages]
        self.prev = int(re.findall(rb"startxref\s+(\d+)", data)[-1])
        self.objects = {}
        self.trailer_entries = ""

    def new_number(self):
        self.size += 1
        return self.size - 1

    def put(self, number, text):
        self.objects[number] = text

    def bytes(self):
        out = bytearray(self.data)
        if not out.endswith(b"\n"):
            out += b"\n"
        offsets = {}
        for number in sorted(self.objects):
            offsets[number] = len(out)
            out += b"%d 0 obj\n" % number + self.objects[number].encode("latin-1") + b"\nendobj\n"
        xref = len(out)
        out += b"xref\n"
        for number in sorted(offsets):
            out += b"%d 1\n%010d 00000 n \n" % (number, offsets[number])
        trailer = "<< /Size %d /Root %d 0 R /Prev %d" % (self.size, self.root, self.prev)
        if self.id:
            trailer += " /ID " + self.id
        trailer += self.trailer_entries
        out += b"trailer\n" + trailer.encode("latin-1") + b" >>\nstartxref\n%d\n%%%%EOF\n" % xref
        return bytes(out)


def with_entries(text, entries):
    """A dictionary's text with entries added or replaced (simple top-level edit)."""
    assert text.startswith("<<") and text.endswith(">>")
    for key in entries:
        text = re.sub(r"/%s\s+(\d+ \d+ R|\[[^\]]*\]|/\w+|\([^)]*\))" % key, "", text, count=1)
    return text[:-2] + " " + " ".join("/%s %s" % (k, v) for k, v in entries.items()) + " >>"


def sign(data, keys, kind="approval", **options):
    """Appends one signature in a new revision; kind is approval, certification or timestamp.

    M must match the signing time the CMS carries; a signature made across a second
    boundary is made again."""
    for _ in range(5):
        out, when = sign_once(data, keys, kind, **options)
        if kind == "timestamp" or signing_time(out) == when.strftime("%b %e %H:%M:%S %Y"):
            break
    return out, when


def signing_time(pdf):
    """The signingTime attribute of the last signature value in the file, as openssl prints it."""
    gap = re.findall(rb"/Contents <([0-9A-F]+)>", pdf)[-1]
    printed = run("openssl", "cms", "-cmsout", "-print", "-inform", "DER", data=bytes.fromhex(gap.decode())
                  ).decode("latin-1")
    found = re.search(r"UTCTIME:(\w+ +\d+ \d+:\d+:\d+ \d+) GMT", printed)
    return found.group(1) if found else None


def sign_once(data, keys, kind="approval", name="Sig1", page=0, rect=(100, 500, 300, 560), permissions=None,
         reason="Approved", location="Zurich", contact="alice@example.com", widget_page=True):
    inc = Increment(data)
    sig, field, form = inc.new_number(), inc.new_number(), inc.new_number()
    when = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
    if kind == "timestamp":
        head = "<< /Type /DocTimeStamp /Filter /Adobe.PPKLite /SubFilter /ETSI.RFC3161"
    else:
        head = ("<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /Name (%s) /M (%s)"
                " /Reason (%s) /Location (%s) /ContactInfo (%s)" % (SIGNER, pdf_date(when), reason, location,
                                                                     contact))
    if kind == "certification":
        params = "<< /Type /TransformParams /V /1.2%s >>" % ("" if permissions is None else " /P %d" % permissions)
        head += " /Reference [ << /Type /SigRef /TransformMethod /DocMDP /TransformParams %s >> ]" % params
    placeholder = "[0 %-10d %-10d %-10d]" % (0, 0, 0)
    inc.put(sig, head + " /ByteRange " + placeholder + " /Contents <" + "0" * (2 * GAP) + "> >>")
    page_number, page_text = inc.pages[page]
    widget = "<< /FT /Sig /Type /Annot /Subtype /Widget /T (%s) /V %d 0 R /F 132 /Rect [%g %g %g %g]" % (
        (name, sig) + tuple(rect))
    inc.put(field, widget + (" /P %d 0 R >>" % page_number if widget_page else " >>"))
    if widget_page:
        annots = inc.annots[page] + [field]
        inc.put(page_number, with_entries(page_text, {"Annots": "[" + " ".join("%d 0 R" % a for a in annots) + "]"}))
    fields = inc.fields + [field]
    inc.put(form, "<< /Fields [%s] /SigFlags 3 >>" % " ".join("%d 0 R" % f for f in fields))
    root_entries = {"AcroForm": "%d 0 R" % form}
    if kind == "certification":
        root_entries["Perms"] = "<< /DocMDP %d 0 R >>" % sig
    inc.put(inc.root, with_entries(inc.root_text, root_entries))
    out = bytearray(inc.bytes())

    gap_start = out.index(b"/Contents <" + b"0" * 16, data and len(data) - 1) + len(b"/Contents ")
    gap_end = gap_start + 2 * GAP + 2
    ranges = (0, gap_start, gap_end, len(out) - gap_end)
    at = out.index(placeholder.encode(), len(data) - 1)
    filled = ("[0 %-10d %-10d %-10d]" % ranges[1:]).encode()
    out[at:at + len(filled)] = filled
    signed = bytes(out[:gap_start]) + bytes(out[gap_end:])
    if kind == "timestamp":
        tsq = os.path.join(keys["dir"], "q.tsq")
        with open(os.path.join(keys["dir"], "signed.bin"), "wb") as f:
            f.write(signed)
        run("openssl", "ts", "-query", "-data", os.path.join(keys["dir"], "signed.bin"), "-sha256", "-cert",
            "-no_nonce", "-out", tsq)
        value = run("openssl", "ts", "-reply", "-config", keys["cnf"], "-queryfile", tsq, "-inkey", keys["tkey"],
                    "-signer", keys["tcrt"], "-token_out")
    else:
        value = run("openssl", "cms", "-sign", "-binary", "-outform", "DER", "-md", "sha256", "-signer",
                    keys["crt"], "-inkey", keys["key"], data=signed)
    assert len(value) <= GAP, "signature value too long"
    hexed = value.hex().upper().encode().ljust(2 * GAP, b"0")
    out[gap_start + 1:gap_end - 1] = hexed
    return bytes(out), when


def update(data, title="Updated"):
    """A later revision that signs nothing: a new document information dictionary."""
    inc = Increment(data)
    info = inc.new_number()
    inc.put(info, "<< /Title (%s) >>" % title)
    inc.trailer_entries = " /Info %d 0 R" % info
    return inc.bytes()


def odd_trees(folder):
    """Field trees that are not what they should be: a loop through Kids, a signature type
    inherited by a kid, a time-stamp that calls itself /Sig."""
    def doc(fill, name):
        pdf = pikepdf.new()
        pdf.add_blank_page(page_size=(612, 792))
        pdf.Root.AcroForm = pdf.make_indirect(pikepdf.Dictionary(Fields=fill(pdf)))
        pdf.save(os.path.join(folder, name), object_stream_mode=pikepdf.ObjectStreamMode.disable, static_id=True)

    def cycle(pdf):
        a = pdf.make_indirect(pikepdf.Dictionary(T="A"))
        b = pdf.make_indirect(pikepdf.Dictionary(T="B", FT=pikepdf.Name.Sig, Parent=a))
        a.Kids = [b]
        b.Kids = [a]
        return [a]

    def inherited(pdf):
        parent = pdf.make_indirect(pikepdf.Dictionary(T="P", FT=pikepdf.Name.Sig))
        kid = pdf.make_indirect(pikepdf.Dictionary(T="K", Parent=parent))
        parent.Kids = [kid]
        return [parent, parent]

    def stamp(pdf):
        value = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Sig, SubFilter=pikepdf.Name("/ETSI.RFC3161"),
                                                     ByteRange=[0, 10, 20, 5], Contents=pikepdf.String(b"\0")))
        return [pdf.make_indirect(pikepdf.Dictionary(T="TS", FT=pikepdf.Name.Sig, V=value))]

    def grouped(pdf):
        # The type on a group whose widget kid has a name of its own, and the type on a
        # widget kid under a plain group: both fields read "group.widget".
        page = pdf.pages[0].obj
        outer = pdf.make_indirect(pikepdf.Dictionary(T="grp", FT=pikepdf.Name.Sig))
        inner = pdf.make_indirect(pikepdf.Dictionary(T="inner", Parent=outer, Type=pikepdf.Name.Annot,
                                                     Subtype=pikepdf.Name.Widget, Rect=[0, 0, 10, 10], P=page))
        outer.Kids = [inner]
        plain = pdf.make_indirect(pikepdf.Dictionary(T="box"))
        kid = pdf.make_indirect(pikepdf.Dictionary(T="kid", FT=pikepdf.Name.Sig, Parent=plain, Type=pikepdf.Name.Annot,
                                                   Subtype=pikepdf.Name.Widget, Rect=[0, 20, 10, 30], P=page))
        plain.Kids = [kid]
        page.Annots = [inner, kid]
        return [outer, plain]

    doc(grouped, "grouped.pdf")
    doc(cycle, "cycle.pdf")
    doc(inherited, "inherited.pdf")
    doc(stamp, "stamp-typed-sig.pdf")


def main(folder):
    os.makedirs(folder, exist_ok=True)
    keys = make_keys(folder)
    plain = os.path.join(folder, "plain.pdf")
    base(plain)
    data = open(plain, "rb").read()
    dates = {}

    def write(name, content, when=None):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(content)
        if when:
            dates[name] = when

    # No form at all, and a form with unsigned fields only ("b", and "c" under "a").
    write("nofields.pdf", data)
    base(os.path.join(folder, "unsigned.pdf"), unsigned=(("b", None), ("c", "a")))
    unsigned = open(os.path.join(folder, "unsigned.pdf"), "rb").read()

    approval, when = sign(data, keys)
    write("approval.pdf", approval, when)
    for p in (1, 2, 3):
        write("certified-p%d.pdf" % p, sign(data, keys, "certification", permissions=p)[0])
    write("certified-nop.pdf", sign(data, keys, "certification")[0])
    write("timestamp.pdf", sign(approval, keys, "timestamp", name="TS1", rect=(0, 0, 0, 0))[0])
    write("timestamp-only.pdf", sign(data, keys, "timestamp", name="TS1", rect=(0, 0, 0, 0))[0])
    write("updated.pdf", update(approval))
    two, _ = sign(update(approval), keys, name="Sig2", page=1, rect=(50, 50, 250, 100))
    write("two-signatures.pdf", two)
    write("signed-and-unsigned.pdf", sign(unsigned, keys, name="Sig9")[0])
    write("invisible.pdf", sign(data, keys, rect=(0, 0, 0, 0))[0])
    rotated = os.path.join(folder, "rotated-base.pdf")
    base(rotated, rotate=90)
    write("rotated.pdf", sign(open(rotated, "rb").read(), keys, rect=(100, 500, 300, 560))[0])
    write("nopage.pdf", sign(data, keys, widget_page=False)[0])
    # A byte range that ends past every revision's data: the signature's revision is missing.
    broken = bytearray(approval)
    m = re.search(rb"/ByteRange \[0 (\d+)\s+(\d+)\s+(\d+)\s*\]", broken)
    fake = b"/ByteRange [0 %-10d %-10d %-10d]" % (len(broken) + 10, len(broken) + 20, 5)
    broken[m.start():m.start() + len(fake)] = fake
    write("badrange.pdf", bytes(broken))
    # Byte ranges that fail their checks, written over the same number of bytes.
    a, b, c = (int(x) for x in m.groups())
    for name, text in (("three", "[0 %d %d]" % (b, c)), ("real", "[0 %d.0 %d %d]" % (b, c, a)),
                       ("negative", "[0 -%d %d %d]" % (b, c, a)), ("overlap", "[0 %d %d %d]" % (b, a, c))):
        bad = bytearray(approval)
        text = ("/ByteRange " + text).encode()
        width = len(b"/ByteRange [0 %-10d %-10d %-10d]" % (0, 0, 0))
        bad[m.start():m.start() + width] = text.ljust(width)
        write("range-%s.pdf" % name, bytes(bad))
    odd_trees(folder)
    with open(os.path.join(folder, "dates.txt"), "w") as f:
        for name, when in dates.items():
            f.write("%s %s\n" % (name, when.strftime("%Y-%m-%d %H:%M:%S")))


if __name__ == "__main__":
    main(sys.argv[1])
