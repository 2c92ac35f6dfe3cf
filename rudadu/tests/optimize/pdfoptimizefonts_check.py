#!/usr/bin/python3
# Tells what the fonts of the first page of a PDF are, one "key=value" line each, read by
# pikepdf, the programs by fontTools (TrueType, OpenType and bare CFF) and t1disasm
# (Type 1):
#   <res>.<entry>            Subtype, BaseFont, Encoding (a name, or "dict" with
#                            <res>.Differences), FirstChar, LastChar, Widths (count), Name
#   <res>.D.<entry>          the descendant's Subtype, BaseFont and CIDToGIDMap (Identity,
#                            stream or none) of a Type 0 font
#   <res>.FD.keys            the descriptor's keys in order; <res>.FD.<entry> FontName,
#                            Flags, CharSet, CIDSet
#   <res>.FF.<entry>         the font file's key (FontFile, FontFile2, FontFile3), object
#                            number, Subtype and Length1 to Length3
#   <res>.glyphs             the glyphs the program draws (non-empty TrueType glyphs,
#                            CFF charstrings, Type 1 CharStrings); <res>.names the names
#   <res>.cff.cid            1 when a bare CFF program is CID-keyed
import io
import os
import re
import subprocess
import sys
import tempfile

import pikepdf

path = sys.argv[1]
pdf = pikepdf.open(path)
fonts = pdf.pages[int(sys.argv[2]) - 1 if len(sys.argv) > 2 else 0].Resources.get("/Font", {})


def emit(key, value):
    print("%s=%s" % (key, value))


def name(v):
    return str(v)[1:] if isinstance(v, pikepdf.Name) else str(v)


def program_glyphs(kind, data):
    if kind == "FontFile2" or data[:4] in (b"OTTO", b"\0\1\0\0", b"true"):
        from fontTools.ttLib import TTFont
        f = TTFont(io.BytesIO(data))
        if "glyf" in f:
            glyf = f["glyf"]
            names = [g for g in f.getGlyphOrder() if glyf[g].numberOfContours != 0]
            return names, None
        cff = f["CFF "].cff
        top = cff[cff.fontNames[0]]
        return list(top.CharStrings.keys()), int(hasattr(top, "ROS"))
    if kind == "FontFile3":
        from fontTools.cffLib import CFFFontSet
        cff = CFFFontSet()
        cff.decompile(io.BytesIO(data), None)
        top = cff[cff.fontNames[0]]
        return list(top.CharStrings.keys()), int(hasattr(top, "ROS"))
    with tempfile.NamedTemporaryFile(suffix=".pfa", delete=False) as t:
        t.write(data)
    try:
        text = subprocess.run(["t1disasm", t.name], capture_output=True).stdout.decode("latin-1")
    finally:
        os.unlink(t.name)
    part = text.split("/CharStrings", 1)[1] if "/CharStrings" in text else ""
    return re.findall(r"^\s*/(\S+)\s*\{", part, re.M), None


def describe(res, f):
    emit(res + ".Subtype", name(f.get("/Subtype")))
    emit(res + ".BaseFont", name(f.get("/BaseFont")))
    enc = f.get("/Encoding")
    if isinstance(enc, pikepdf.Dictionary):
        emit(res + ".Encoding", "dict")
        emit(res + ".Differences", " ".join(name(x) for x in enc.get("/Differences", [])))
    else:
        emit(res + ".Encoding", name(enc) if enc is not None else "none")
    for k in ("FirstChar", "LastChar"):
        emit(res + "." + k, f.get("/" + k, "none"))
    emit(res + ".Widths", len(f.Widths) if "/Widths" in f else "none")
    emit(res + ".Name", "yes" if "/Name" in f else "no")
    target = f
    if f.get("/Subtype") == "/Type0":
        target = f.DescendantFonts[0]
        emit(res + ".D.Subtype", name(target.get("/Subtype")))
        emit(res + ".D.BaseFont", name(target.get("/BaseFont")))
        m = target.get("/CIDToGIDMap")
        emit(res + ".D.CIDToGIDMap", "none" if m is None else "stream" if isinstance(m, pikepdf.Stream) else name(m))
    fd = target.get("/FontDescriptor")
    if fd is None:
        emit(res + ".FD", "none")
        return
    emit(res + ".FD.keys", ",".join(k[1:] for k in fd.keys()))
    emit(res + ".FD.obj", fd.objgen[0])
    for k in ("FontName", "Flags", "CharSet", "CIDSet", "MissingWidth"):
        emit(res + ".FD." + k, name(fd.get("/" + k, "none")) if k != "CIDSet" or "/CIDSet" not in fd else "yes")
    for kind in ("FontFile", "FontFile2", "FontFile3"):
        if kind in [k[1:] for k in fd.keys()]:
            s = fd.get("/" + kind)
            emit(res + ".FF", kind)
            emit(res + ".FF.obj", s.objgen[0])
            emit(res + ".FF.Subtype", name(s.get("/Subtype", "none")))
            for k in ("Length1", "Length2", "Length3"):
                emit(res + ".FF." + k, s.get("/" + k, "none"))
            try:
                names, cid = program_glyphs(kind, s.read_bytes())
                emit(res + ".glyphs", len(names))
                emit(res + ".names", " ".join(sorted(str(n) for n in names)))
                if cid is not None:
                    emit(res + ".cff.cid", cid)
            except Exception as e:  # a program the peers cannot read
                emit(res + ".glyphs", "unreadable: %s" % type(e).__name__)
            return
    emit(res + ".FF", "none")


for res in sorted(fonts.keys()):
    describe(res[1:], fonts[res])
