#!/usr/bin/python3
"""Reads a converted rules.pdf (pdfdoccopier_fixtures.py) with pikepdf and qpdf --json and
prints one fact a line, "name=value", for the converter's rule tests to compare.

    /usr/bin/python3 pdfdoccopier_peer.py <converted.pdf>
"""
import json
import re
import subprocess
import sys

import pikepdf


def scalar(obj):
    if obj is None:
        return "none"
    if isinstance(obj, bool):
        return "bool:%s" % obj
    if isinstance(obj, int):
        return "int:%d" % obj
    if isinstance(obj, pikepdf.Object) and obj._type_code == pikepdf.ObjectType.null:
        return "null"
    try:
        from decimal import Decimal
        if isinstance(obj, Decimal):
            return "real:%s" % obj
    except ImportError:
        pass
    if isinstance(obj, pikepdf.Name):
        return "name:" + bytes(obj.unparse()).hex()
    if isinstance(obj, pikepdf.String):
        return "string:" + bytes(obj).hex()
    return "other:" + type(obj).__name__


def show(obj):
    """A short form of an element: names as written, numbers, strings by length."""
    if isinstance(obj, pikepdf.Name):
        return str(obj)
    if isinstance(obj, int):
        return str(obj)
    if isinstance(obj, pikepdf.String):
        return "string%d" % len(bytes(obj))
    if isinstance(obj, pikepdf.Stream):
        return "stream"
    return obj._type_name if hasattr(obj, "_type_name") else type(obj).__name__


def raw_name(name):
    """The bytes of a name, its escapes undone."""
    text = bytes(name.unparse())[1:]
    return re.sub(rb"#([0-9a-fA-F]{2})", lambda m: bytes([int(m.group(1), 16)]), text)


def same(a, b):
    return a is not None and b is not None and a.is_indirect and b.is_indirect and a.objgen == b.objgen


def main():
    path = sys.argv[1]
    facts = {}
    pdf = pikepdf.open(path)
    page = pdf.pages[0].obj
    annots = list(page.Annots)
    by_rect = {int(a.Rect[0]): a for a in annots}
    a1, a2, a3, a4, a5, w1, w2 = (by_rect.get(x) for x in (0, 20, 40, 60, 80, 100, 120))
    popup = a1.get("/Popup")
    facts["annots"] = len(annots)

    for key in ("R1", "R2", "R3", "R4"):
        facts["a2." + key] = scalar(a2.get("/" + key))
    facts["a2.BS.W"] = scalar(a2.BS.get("/W"))
    for key in ("N1", "N2", "N3"):
        facts["a2.%s.len" % key] = len(raw_name(a2.get("/" + key)))
    facts["a2.N3"] = raw_name(a2.N3).hex()
    # The key as written (pikepdf cannot decode a key that is no UTF-8).
    facts["a2.Caf"] = ",".join(m.decode() for m in re.findall(rb"/Caf[^ /\[\]<>()]*", bytes(a2.unparse(resolved=True))))
    facts["a2.Contents"] = bytes(a2.Contents).hex()
    facts["a2.T"] = bytes(a2.T).hex()
    facts["a2.NM.len"] = len(bytes(a2.NM))
    # Chain5 and Ring as written: a reference to an object holding 5, and one to an
    # object holding null.
    raw = bytes(a2.unparse(resolved=True))
    for key in ("Chain5", "Ring"):
        m = re.search(rb"/%s (\d+) (\d+) R" % key.encode(), raw)
        if not m:
            facts["a2." + key] = "null" if a2.get("/" + key) is None else "direct"
            continue
        target = pdf.get_object((int(m.group(1)), int(m.group(2))))
        facts["a2." + key] = "indirect-" + ("null" if target is None else scalar(target))
    me = a2.Me
    facts["a2.Me.self"] = same(me, me.get("/Self"))
    facts["ap.shared"] = same(a1.AP.N, a2.AP.N)
    facts["popup.parent"] = same(popup.get("/Parent"), a1)
    facts["a1.popup"] = same(a1.get("/Popup"), popup)
    facts["a3.P"] = "/P" in a3
    facts["a3.BS.W"] = scalar(a3.BS.get("/W"))
    facts["a4.A"] = "/A" in a4
    facts["a4.AA.E"] = "/AA" in a4 and "/E" in a4.AA
    facts["a5.A.F"] = "/F" in a5.A
    facts["w1.V.len"] = len(bytes(w1.V))
    facts["w2.parent.T"] = str(w2.Parent.T)
    fields = pdf.Root.AcroForm.Fields
    facts["fields"] = len(fields)
    facts["f2.kid"] = same(fields[1].Kids[0], w2)
    facts["f3.Subtype"] = str(fields[2].Subtype)

    xobjects = page.Resources.XObject
    if "/SMask" in xobjects.Im1:
        facts["sm.two"] = xobjects.Im1.SMask.is_indirect and not same(xobjects.Im1.SMask, xobjects.Sm)
    # PDF/A-1: the soft mask became a stencil mask.
    mask = xobjects.Im1.get("/Mask")
    facts["im1.stencil"] = isinstance(mask, pikepdf.Stream) and bool(mask.get("/ImageMask", False))
    ps = xobjects.PS1
    facts["ps.Subtype"] = str(ps.Subtype)
    facts["ps.BBox"] = ",".join(str(int(v)) for v in ps.get("/BBox", []))
    facts["ps.Resources"] = "/Resources" in ps and len(ps.get("/Resources").keys()) == 0
    facts["ps.data"] = ps.read_bytes().hex()
    ext = xobjects.Ext
    facts["ext.keys"] = ",".join(k for k in ("/F", "/FFilter", "/FDecodeParms") if k in ext)
    cs = xobjects.Ic.ColorSpace
    facts["ic.cs"] = str(cs[0]) if isinstance(cs, pikepdf.Array) else "other"
    profile = cs[1] if isinstance(cs, pikepdf.Array) else None
    facts["ic.N"] = scalar(profile.get("/N")) if profile is not None else "none"
    facts["ic.Alternate"] = "/Alternate" in profile if profile is not None else "none"
    facts["ic.Replaced"] = profile is not None and "/Replaced" in profile
    facts["ib.cs"] = ",".join(show(e) for e in xobjects.Ib.ColorSpace)
    facts["ix.cs"] = ",".join(show(e) for e in xobjects.Ix.ColorSpace)
    gs = page.Resources.ExtGState
    facts["gs1.SMask"] = "/SMask" in gs.GS1
    facts["gs2.SMask"] = "/SMask" in gs.GS2
    facts["vp0.D"] = scalar(page.VP[0].Measure.X[0].get("/D"))
    facts["vp1.D"] = scalar(page.VP[1].Measure.X[0].get("/D"))
    oi = pdf.Root.OutputIntents[0].get("/DestOutputProfile")
    facts["oi.N"] = scalar(oi.get("/N")) if oi is not None else "absent"
    facts["oi.Alternate"] = oi is not None and "/Alternate" in oi

    # The text strings as qpdf decodes them.
    out = subprocess.run(["qpdf", "--json=2", "--json-key=qpdf", path], capture_output=True, check=False)
    objects = json.loads(out.stdout.decode("utf-8", "replace"))["qpdf"][1]
    value = objects["obj:%d %d R" % a2.objgen]["value"]
    facts["json.Contents"] = value["/Contents"]
    facts["json.T"] = value["/T"]

    for k, v in facts.items():
        print("%s=%s" % (k, v))


if __name__ == "__main__":
    main()
