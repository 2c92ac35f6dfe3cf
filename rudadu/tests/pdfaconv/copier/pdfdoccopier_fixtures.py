#!/usr/bin/python3
"""Writes the documents the converter's dispatch, dictionary frame and indirect-object
rules are tested on:

  rules.pdf   one page holding one small case per rule (see the comments below);
  chain.pdf   a link whose action starts a chain of COUNT actions through Next, and an
              annotation entry starting a chain of COUNT one-element arrays of
              references, all in object streams (written directly: pikepdf would take
              minutes for a million objects).

    /usr/bin/python3 pdfdoccopier_fixtures.py <folder> [COUNT]
"""
import os
import re
import sys
import zlib
from decimal import Decimal

from pikepdf import Array, Dictionary, Name, ObjectStreamMode, Pdf, Stream, String

ICC = "/usr/share/color/icc/sRGB.icc"


def rules(folder):
    pdf = Pdf.new()
    pdf.add_blank_page(page_size=(200, 200))
    page = pdf.pages[0].obj

    def indirect(obj):
        return pdf.make_indirect(obj)

    def stream(data, **entries):
        s = Stream(pdf, data)
        for k, v in entries.items():
            s[Name("/" + k)] = v
        return indirect(s)

    def image(data, **entries):
        return stream(data, Type=Name.XObject, Subtype=Name.Image, Width=2, Height=2, BitsPerComponent=8, **entries)

    # Images: Sm is Im1's soft mask and is drawn as well; Ic is coloured by a bare ICC
    # profile stream whose N is wrong and whose Alternate is not allowed.
    sm = image(bytes(4), ColorSpace=Name.DeviceGray)
    im1 = image(bytes(12), ColorSpace=Name.DeviceRGB, SMask=sm)
    icc = stream(open(ICC, "rb").read(), N=1, Alternate=Name.DeviceGray)
    ic = image(bytes(12), ColorSpace=icc)
    # Colour-space arrays: an ICC-based one and an indexed one.
    icc_ok = stream(open(ICC, "rb").read(), N=3)
    ib = image(bytes(12), ColorSpace=Array([Name.ICCBased, icc_ok]))
    ix = image(bytes(4), ColorSpace=Array([Name.Indexed, Name.DeviceRGB, 1, String(bytes(6))]))
    ps = stream(b"% PostScript\n", Type=Name.XObject, Subtype=Name.PS)
    # A form whose data lies in another file: F, FFilter and FDecodeParms go.
    ext = stream(b"0 0 1 1 re f\n", Type=Name.XObject, Subtype=Name.Form, BBox=Array([0, 0, 1, 1]),
                 F=String("external.dat"), FFilter=Name.FlateDecode, FDecodeParms=Dictionary())
    group_form = stream(b"0 g 0 0 1 1 re f\n", Type=Name.XObject, Subtype=Name.Form, BBox=Array([0, 0, 1, 1]))
    ext_gstate = Dictionary(
        GS1=Dictionary(Type=Name.ExtGState, SMask=Dictionary(Type=Name.Mask, S=Name.Luminosity, G=group_form)),
        GS2=Dictionary(Type=Name.ExtGState, SMask=Dictionary(Type=Name.Mask, S=Name.Alpha, G=group_form)))
    page.Resources = Dictionary(
        XObject=Dictionary(Im1=im1, Sm=sm, Ic=ic, Ib=ib, Ix=ix, PS1=ps, Ext=ext), ExtGState=ext_gstate)
    # The page resources hold what the content uses: both states are set.
    page.Contents = stream(b"q /GS1 gs /GS2 gs 10 0 0 10 0 0 cm /Im1 Do /Sm Do /Ic Do /Ib Do /Ix Do /PS1 Do /Ext Do Q\n")

    # Two annotations sharing one appearance stream; the first has a popup whose Parent
    # points back at it.
    ap = stream(b"0 0 1 1 re f\n", Type=Name.XObject, Subtype=Name.Form, BBox=Array([0, 0, 10, 10]))
    a1 = indirect(Dictionary(Type=Name.Annot, Subtype=Name.Square, Rect=Array([0, 0, 10, 10]),
                             AP=Dictionary(N=ap), F=4))
    popup = indirect(Dictionary(Type=Name.Annot, Subtype=Name.Popup, Rect=Array([140, 0, 150, 10]), Parent=a1))
    a1.Popup = popup
    # Values written as placeholders and patched below: an integer object, objects whose
    # values are references (1 refers to 2, which holds 5; 3 and 4 refer to each other).
    w_ref = indirect(Dictionary(Ph=Name("/PH0")))
    chain5 = indirect(Dictionary(Ph=Name("/PH1")))
    # (Kept in the catalog so that the writer keeps them.)
    pdf.Root.Ph = Array([indirect(Dictionary(Ph=Name("/PH2"))), indirect(Dictionary(Ph=Name("/PH3")))])
    ring_b = indirect(Dictionary(Ph=Name("/PH4")))
    a2 = indirect(Dictionary(
        Type=Name.Annot, Subtype=Name.Square, Rect=Array([20, 0, 30, 10]), AP=Dictionary(N=ap), F=4,
        # A number slot holding a reference to an integer: the integer itself.
        BS=Dictionary(W=w_ref),
        # Reals in untyped slots. (Reals beyond 1e19 are left to the tests of the rules
        # alone: the writer writes a whole real as its digits, which qpdf reads as an
        # integer out of range.)
        R1=Decimal("40000.7"), R2=Decimal("-40000.7"), R3=Decimal("5000000000.5"), R4=Decimal("32767.0"),
        # Names: 128 ASCII bytes, 200 bytes with a two-byte character over the 127 mark,
        # the single byte E9 (written below) and a key that is no UTF-8.
        N1=Name("/" + "A" * 128), N2=Name("/" + "a" * 126 + "\u00e9" + "b" * 72), N3=Name("/X_E9"),
        Caf_E9=1,
        # Text strings in UTF-8 with byte-order mark.
        Contents=String(b"\xef\xbb\xbfcaf\xc3\xa9"), T=String(b"\xef\xbb\xbf\xe2\x82\xac \xe2\x9c\x93"),
        # A long string in a slot that cannot be cut.
        NM=String(b"n" * 40000),
        # A reference to an object holding a reference to 5, and a ring of two.
        Chain5=chain5, Ring=ring_b,
        # A dictionary referring to itself.
        Me=Dictionary()))
    me = indirect(Dictionary(Kind=Name.Self))
    me.Self = me
    a2.Me = me
    # An annotation whose P is a page outside the tree.
    orphan = indirect(Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 10, 10])))
    # (Its border width is a reference to an object holding a reference to 5.)
    a3 = indirect(Dictionary(Type=Name.Annot, Subtype=Name.Text, Rect=Array([40, 0, 50, 10]), P=orphan, F=4,
                             Contents=String("note"), BS=Dictionary(W=chain5)))
    # A link whose action slot holds a name, one with a remote go-to action keeping its F
    # (a Launch is rebuilt as a URI by the action rules), and additional actions given as
    # strings.
    a4 = indirect(Dictionary(Type=Name.Annot, Subtype=Name.Link, Rect=Array([60, 0, 70, 10]), A=Name.Foo,
                             AA=Dictionary(E=String("x")), F=4))
    a5 = indirect(Dictionary(Type=Name.Annot, Subtype=Name.Link, Rect=Array([80, 0, 90, 10]), F=4,
                             A=Dictionary(S=Name.GoToR, F=String("other.pdf"), D=Array([0, Name.Fit]))))
    # A text field merged with its widget, and a field with a separate widget kid.
    w1 = indirect(Dictionary(Type=Name.Annot, Subtype=Name.Widget, FT=Name.Tx, T=String("f1"),
                             V=String(b"v" * 40000), Rect=Array([100, 0, 110, 10]), F=4, P=page))
    f2 = indirect(Dictionary(FT=Name.Tx, T=String("f2"), V=String("value")))
    w2 = indirect(Dictionary(Type=Name.Annot, Subtype=Name.Widget, Rect=Array([120, 0, 130, 10]), F=4, P=page,
                             Parent=f2))
    f2.Kids = Array([w2])
    page.Annots = Array([a1, popup, a2, a3, a4, a5, w1, w2])
    # A merged field and widget on no page: met first in the field list.
    w3 = indirect(Dictionary(Type=Name.Annot, Subtype=Name.Widget, FT=Name.Tx, T=String("f3"),
                             Rect=Array([0, 0, 0, 0]), F=4))
    pdf.Root.AcroForm = Dictionary(Fields=Array([w1, f2, w3]))
    # A DocMDP permission whose signature reference dictionary is an indirect object.
    sig_ref = indirect(Dictionary(Type=Name.SigRef, TransformMethod=Name.DocMDP, Marker=String("docmdp")))
    sig = indirect(Dictionary(Type=Name.Sig, Filter=Name("/Adobe.PPKLite"), Reference=Array([sig_ref])))
    pdf.Root.Perms = Dictionary(DocMDP=sig)

    # Measures: a number format's D is an integer slot; without Subtype the measure is
    # a rectilinear one, with GEO it has no number formats. Each has the entries its kind
    # requires (a measure without them goes).
    page.VP = Array([
        Dictionary(Type=Name.Viewport, BBox=Array([0, 0, 100, 100]),
                   Measure=Dictionary(Type=Name.Measure, R=String("1 in = 1 in"),
                                      X=Array([Dictionary(U=String("in"), C=1, D=3000000000)]),
                                      D=Array([Dictionary(U=String("in"), C=1)]),
                                      A=Array([Dictionary(U=String("sq in"), C=1)]))),
        Dictionary(Type=Name.Viewport, BBox=Array([0, 0, 100, 100]),
                   Measure=Dictionary(Type=Name.Measure, Subtype=Name.GEO,
                                      GCS=Dictionary(Type=Name.GEOGCS, WKT=String('GEOGCS["WGS 84"]')),
                                      GPTS=Array([0, 0, 0, 1, 1, 1, 1, 0]),
                                      X=Array([Dictionary(U=String("in"), C=1, D=3000000000)]))),
    ])

    # An output intent whose profile stream carries a wrong N and a forbidden Alternate.
    oi_icc = stream(open(ICC, "rb").read(), N=4, Alternate=Name.DeviceCMYK)
    pdf.Root.OutputIntents = Array([Dictionary(Type=Name.OutputIntent, S=Name.GTS_PDFA1,
                                               OutputConditionIdentifier=String("sRGB"),
                                               DestOutputProfile=oi_icc)])

    path = os.path.join(folder, "rules.pdf")
    pdf.save(path, compress_streams=False, object_stream_mode=ObjectStreamMode.disable, qdf=False)
    with open(path, "rb") as f:
        data = f.read()
    # Bytes that are no UTF-8 in names.
    data = data.replace(b"_E9", b"#E9")
    numbers = {}
    for placeholder in range(5):
        m = re.search(rb"\n(\d+) 0 obj\n<< /Ph /PH%d >>" % placeholder, data)
        numbers[placeholder] = int(m.group(1))
    values = {0: b"50000", 1: b"%d 0 R" % numbers[2], 2: b"5", 3: b"%d 0 R" % numbers[4], 4: b"%d 0 R" % numbers[3]}
    for placeholder, value in values.items():
        data = data.replace(b"<< /Ph /PH%d >>" % placeholder, value)
    with open(path, "wb") as f:
        f.write(rebuild_xref(data))


def rebuild_xref(data):
    """A new classic cross-reference table for an uncompressed file whose objects moved."""
    body = data[:data.rindex(b"\nxref\n") + 1]
    trailer = re.search(rb"trailer (<<.*?>>)\s*startxref", data, re.S).group(1)
    offsets = {int(m.group(1)): m.start() + 1 for m in re.finditer(rb"\n(\d+) 0 obj\n", body)}
    size = max(offsets) + 1
    out = bytearray(body)
    xref_at = len(out)
    out.extend(b"xref\n0 %d\n0000000000 65535 f \n" % size)
    for n in range(1, size):
        out.extend(b"%010d 00000 n \n" % offsets[n] if n in offsets else b"0000000000 00000 f \n")
    out.extend(b"trailer " + trailer + b"\nstartxref\n%d\n%%%%EOF\n" % xref_at)
    return bytes(out)


def chain(folder, count):
    """Object 1 catalog, 2 pages, 3 page, 4 link, 5 annotation with the array chain,
    then the actions 6 .. 5+count and the arrays 6+count .. 5+2*count, in object streams
    of 10000 objects each, and a cross-reference stream."""
    first_action = 6
    first_array = first_action + count
    last = first_array + count - 1

    def body(n):
        if first_action <= n < first_array:
            nxt = n + 1
            tail = b" /Next %d 0 R" % nxt if nxt < first_array else b""
            return b"<< /S /URI /URI (u)%s >>" % tail
        nxt = n + 1
        return b"[ %d 0 R ]" % nxt if nxt <= last else b"[ ]"

    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}

    def add(n, data):
        offsets[n] = len(out)
        out.extend(b"%d 0 obj\n" % n + data + b"\nendobj\n")

    add(1, b"<< /Type /Catalog /Pages 2 0 R >>")
    add(2, b"<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>")
    add(3, b"<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 100 100 ] /Annots [ 4 0 R 5 0 R ] >>")
    add(4, b"<< /Type /Annot /Subtype /Link /Rect [ 0 0 10 10 ] /F 4 /A %d 0 R >>" % first_action)
    add(5, b"<< /Type /Annot /Subtype /Square /Rect [ 20 0 30 10 ] /F 4 /Chain %d 0 R >>" % first_array)

    in_stream = {}
    next_number = last + 1
    numbers = list(range(first_action, last + 1))
    for start in range(0, len(numbers), 10000):
        group = numbers[start:start + 10000]
        header = bytearray()
        objects = bytearray()
        for i, n in enumerate(group):
            header.extend(b"%d %d " % (n, len(objects)))
            objects.extend(body(n) + b"\n")
            in_stream[n] = (next_number, i)
        data = zlib.compress(bytes(header) + bytes(objects))
        add(next_number, b"<< /Type /ObjStm /N %d /First %d /Filter /FlateDecode /Length %d >>\nstream\n"
            % (len(group), len(header), len(data)) + data + b"\nendstream")
        next_number += 1

    xref_number = next_number
    size = xref_number + 1
    rows = bytearray()
    for n in range(size):
        if n == 0:
            rows.extend(bytes([0, 0, 0, 0, 0xFF, 0xFF]))
        elif n in in_stream:
            stm, index = in_stream[n]
            rows.extend(bytes([2]) + stm.to_bytes(3, "big") + index.to_bytes(2, "big"))
        elif n == xref_number:
            rows.extend(bytes([1]) + len(out).to_bytes(3, "big") + bytes(2))
        else:
            rows.extend(bytes([1]) + offsets[n].to_bytes(3, "big") + bytes(2))
    data = zlib.compress(bytes(rows))
    xref_at = len(out)
    out.extend(b"%d 0 obj\n<< /Type /XRef /Size %d /W [ 1 3 2 ] /Root 1 0 R /Filter /FlateDecode /Length %d >>\n"
               b"stream\n" % (xref_number, size, len(data)) + data + b"\nendstream\nendobj\n")
    out.extend(b"startxref\n%d\n%%%%EOF\n" % xref_at)
    if xref_at >= 1 << 24:
        sys.exit("chain.pdf too large for 3-byte offsets")
    with open(os.path.join(folder, "chain.pdf"), "wb") as f:
        f.write(out)


def main():
    folder = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 1000000
    os.makedirs(folder, exist_ok=True)
    rules(folder)
    chain(folder, count)


if __name__ == "__main__":
    main()
