#!/usr/bin/python3
"""Checks of the importer's output against the peers; each command prints OK or what
differs.

    describe PDF                 one JSON line per page (boxes, image entries, content)
    img2pdf SRC PDF              MediaBox, pdfimages -list and (JPEG) the bytes vs img2pdf
                                 (the source bytes without the APPn and COM segments
                                 the JPEG codec drops)
    ccitt SRC PDF                the CCITT parameters vs tiff2pdf
    render PDF PAGE SRC KIND     pdftoppm at the image's resolution vs the source turned
                                 by exif_transpose: KIND lossless (equal) or jpeg (PSNR)
    flatten PDF SRC              the PDF/A-1 composition onto white vs numpy
    struct PDF N                 the level A structure of N pages
"""
import glob
import io
import json
import os
import subprocess
import sys
import tempfile

import numpy as np
import pikepdf
from PIL import Image, ImageOps


def run(args):
    return subprocess.run(args, capture_output=True, check=False).stdout.decode("latin-1")


def cs_text(cs):
    if cs is None:
        return None
    if isinstance(cs, pikepdf.Name):
        return str(cs)
    if isinstance(cs, pikepdf.Array):
        kind = str(cs[0])
        if kind == "/Indexed":
            return "Indexed(%s)" % cs_text(cs[1])
        if kind == "/ICCBased":
            return "ICCBased(%s,N=%d)" % (cs_text(cs[1].get("/Alternate")), int(cs[1].N))
        if kind in ("/CalRGB", "/CalGray"):
            og = cs.objgen
            return "%s#%d" % (kind[1:], og[0])
        return kind
    return repr(cs)


def simple(v):
    if v is None:
        return None
    if isinstance(v, pikepdf.Dictionary):
        return {str(k): simple(v[k]) for k in v.keys()}
    if isinstance(v, pikepdf.Array):
        return [simple(x) for x in v]
    if isinstance(v, pikepdf.Name):
        return str(v)
    if isinstance(v, bool):
        return v
    if isinstance(v, (int, float)):
        return v
    try:
        return float(v)
    except Exception:
        return str(v)


def describe(pdf):
    doc = pikepdf.open(pdf)
    cat = doc.Root
    intents = cat.get("/OutputIntents")
    head = {"pages": len(doc.pages),
            "oi": [int(i.DestOutputProfile.N) for i in intents] if intents is not None else [],
            "lang": str(cat.Lang) if "/Lang" in cat else None,
            "marked": bool(cat.MarkInfo.Marked) if "/MarkInfo" in cat else None,
            "struct": "/StructTreeRoot" in cat}
    print(json.dumps(head))
    for page in doc.pages:
        info = {"mb": [float(x) for x in page.MediaBox]}
        if "/CropBox" in page:
            info["crop"] = [float(x) for x in page.CropBox]
        if "/Group" in page:
            info["group"] = {"S": str(page.Group.S), "CS": cs_text(page.Group.get("/CS"))}
        for key in ("/StructParents", "/Tabs"):
            if key in page:
                info[key[1:]] = simple(page[key])
        xobjects = page.Resources.get("/XObject") if "/Resources" in page else None
        if xobjects is not None:
            for name in xobjects.keys():
                im = xobjects[name]
                entry = {"w": int(im.Width), "h": int(im.Height), "bpc": int(im.get("/BitsPerComponent", 0)),
                         "filter": simple(im.get("/Filter")), "parms": simple(im.get("/DecodeParms")),
                         "cs": cs_text(im.get("/ColorSpace")), "smask": "/SMask" in im, "mask": "/Mask" in im}
                if "/SMask" in im:
                    entry["smask_filter"] = simple(im.SMask.get("/Filter"))
                if "/Mask" in im and isinstance(im.Mask, pikepdf.Stream):
                    entry["mask_filter"] = simple(im.Mask.get("/Filter"))
                    entry["mask_parms"] = simple(im.Mask.get("/DecodeParms"))
                info["im"] = entry
        info["content"] = b"".join(c.read_bytes() for c in ([page.Contents] if isinstance(page.Contents, pikepdf.Stream) else page.Contents)).decode("latin-1") if "/Contents" in page else None
        print(json.dumps(info))


def image_list(pdf):
    rows = run(["pdfimages", "-list", pdf]).splitlines()[2:]
    # type width height color comp bpc enc interp object ID x-ppi y-ppi
    return [" ".join(r.split()[2:8] + r.split()[12:14]) for r in rows]


def media_boxes(pdf):
    doc = pikepdf.open(pdf)
    return [[float(x) for x in p.MediaBox] for p in doc.pages]


def cleaned_jpeg(data):
    """The JPEG as the codec passes it on: APPn segments other than APP14 and comments
    are dropped, everything else is kept."""
    out = bytearray(data[:2])
    i = 2
    while i + 4 <= len(data):
        marker = data[i + 1]
        length = (data[i + 2] << 8) | data[i + 3]
        segment = data[i:i + 2 + length]
        if marker == 0xDA:
            out += data[i:]
            break
        if not ((0xE0 <= marker <= 0xEF and marker != 0xEE) or marker == 0xFE):
            out += segment
        i += 2 + length
    return bytes(out)


def cmd_img2pdf(src, pdf):
    tmp = tempfile.mkdtemp()
    peer = os.path.join(tmp, "peer.pdf")
    subprocess.run(["img2pdf", "--output", peer, src], check=True, capture_output=True)
    problems = []
    ours, theirs = media_boxes(pdf), media_boxes(peer)
    if len(ours) != len(theirs) or any(abs(a - b) > 1e-6 for x, y in zip(ours, theirs) for a, b in zip(x, y)):
        problems.append("MediaBox %s vs %s" % (ours, theirs))
    if image_list(pdf) != image_list(peer):
        problems.append("list %s vs %s" % (image_list(pdf), image_list(peer)))
    if src.lower().endswith(".jpg"):
        subprocess.run(["pdfimages", "-all", pdf, os.path.join(tmp, "x")], check=True)
        got = sorted(glob.glob(os.path.join(tmp, "x-*")))
        a = open(got[0], "rb").read() if len(got) == 1 else b""
        b = cleaned_jpeg(open(src, "rb").read())
        if a != b:
            at = next((i for i in range(min(len(a), len(b))) if a[i] != b[i]), min(len(a), len(b)))
            problems.append("JPEG bytes changed (%d vs %d bytes, first at %d: %s vs %s)" %
                            (len(a), len(b), at, a[at:at + 8].hex(), b[at:at + 8].hex()))
    print("OK" if not problems else "; ".join(problems))


def ccitt_parms(pdf):
    doc = pikepdf.open(pdf)
    out = []
    for page in doc.pages:
        for name, im in page.Resources.XObject.items():
            parms = im.get("/DecodeParms")
            if isinstance(parms, pikepdf.Array):
                parms = parms[0]
            out.append({"filter": str(im.Filter if not isinstance(im.Filter, pikepdf.Array) else im.Filter[0]),
                        "K": int(parms.get("/K", 0)), "Columns": int(parms.get("/Columns", 1728)),
                        "EndOfLine": bool(parms.get("/EndOfLine", False)),
                        "EncodedByteAlign": bool(parms.get("/EncodedByteAlign", False))})
    return out


def cmd_ccitt(src, pdf):
    tmp = tempfile.mkdtemp()
    peer = os.path.join(tmp, "peer.pdf")
    subprocess.run(["tiff2pdf", "-o", peer, src], check=True, capture_output=True)
    ours, theirs = ccitt_parms(pdf), ccitt_parms(peer)
    # Both must paint the same pixels too (one may say BlackIs1 where the other inverts
    # through Decode).
    def pixels(f):
        d = tempfile.mkdtemp()
        subprocess.run(["pdftoppm", "-r", "200", "-gray", f, os.path.join(d, "r")], check=True)
        return np.asarray(Image.open(sorted(glob.glob(os.path.join(d, "r*")))[0]))
    same = image_list(pdf) == image_list(peer) and np.array_equal(pixels(pdf), pixels(peer))
    print("OK" if ours == theirs and same else "ours %s peer %s lists %s %s" % (ours, theirs, image_list(pdf), image_list(peer)))


def cmd_render(pdf, page, src, kind):
    source = Image.open(src)
    tags = getattr(source, "tag_v2", None)
    if tags is not None and 274 in tags:
        # Pillow's TIFF reader already turns the page by its Orientation tag, with the
        # table of exif_transpose (which would turn it a second time).
        source.load()
        image = source
    else:
        image = ImageOps.exif_transpose(source)
    dpi = image.info.get("dpi", (72, 72))[0]
    tmp = tempfile.mkdtemp()
    # Four device pixels a sample, read at their centres: poppler blends the edges of
    # samples painted one to one.
    subprocess.run(["pdftoppm", "-r", str(4 * round(float(dpi))), "-f", page, "-l", page, pdf,
                    os.path.join(tmp, "r")], check=True)
    got = np.asarray(Image.open(sorted(glob.glob(os.path.join(tmp, "r*")))[0]).convert("RGB"), dtype=np.float64)
    got = got[2::4, 2::4]
    want = np.asarray(image.convert("RGB"), dtype=np.float64)
    if got.shape != want.shape:
        print("size %s vs %s" % (got.shape, want.shape))
        return
    mse = float(np.mean((got - want) ** 2))
    psnr = 99.0 if mse == 0 else 10 * np.log10(255.0 ** 2 / mse)
    if kind == "lossless":
        print("OK" if mse == 0 else "differs: PSNR %.2f" % psnr)
    else:
        print("OK" if psnr >= 40 else "PSNR %.2f" % psnr)


def cmd_flatten(pdf, src):
    doc = pikepdf.open(pdf)
    im = list(doc.pages[0].Resources.XObject.items())[0][1]
    if "/SMask" in im:
        print("SMask kept")
        return
    raw = np.frombuffer(im.read_bytes(), np.uint8)
    source = np.asarray(Image.open(src))
    colour = source[:, :, :-1].astype(np.int64)
    a = source[:, :, -1:].astype(np.int64)
    want = np.where(a == 0, 255, np.where(a == 255, colour, (a * colour + 65025 - 255 * a) // 255)).astype(np.uint8)
    got = raw.reshape(want.shape) if raw.size == want.size else None
    if got is None:
        print("size %d vs %d" % (raw.size, want.size))
    elif not np.array_equal(got, want):
        print("differs at %s" % (np.argwhere(got != want)[:3].tolist(),))
    else:
        print("OK %d" % int(got[10, 10, 0]))


def cmd_struct(pdf, n):
    n = int(n)
    doc = pikepdf.open(pdf)
    root = doc.Root.StructTreeRoot
    problems = []
    def want(cond, what):
        if not cond:
            problems.append(what)
    want(doc.Root.MarkInfo.Marked is True or bool(doc.Root.MarkInfo.Marked), "Marked")
    want(str(root.Type) == "/StructTreeRoot", "root Type")
    want(len(root.K) == n, "K has %d" % len(root.K))
    nums = root.ParentTree.Nums
    want(len(nums) == 2 * n, "Nums %d" % len(nums))
    want(int(root.ParentTreeNextKey) == n, "ParentTreeNextKey")
    cm = root.ClassMap.P
    want(cm.is_indirect, "ClassMap P indirect")
    want(simple(cm) == {"/O": "/Layout", "/StartIndent": 0, "/EndIndent": 0, "/SpaceBefore": 0, "/SpaceAfter": 0,
                        "/TextIndent": 0, "/TextAlign": "/Start", "/WritingMode": "/LrTb"}, "class %s" % simple(cm))
    for i, page in enumerate(doc.pages):
        sect = root.K[i]
        want(sect.is_indirect and str(sect.S) == "/Sect" and sect.P.objgen == root.objgen, "Sect %d" % i)
        want(sect.Pg.objgen == page.obj.objgen, "Sect Pg %d" % i)
        p = sect.K
        want(p.is_indirect and str(p.S) == "/P" and str(p.C) == "/P" and p.P.objgen == sect.objgen, "P %d" % i)
        fig = p.K
        want(fig.is_indirect and str(fig.S) == "/Figure" and fig.P.objgen == p.objgen and int(fig.K) == 0, "Figure %d" % i)
        want(str(fig.A.O) == "/Layout" and str(fig.A.Placement) == "/Inline" and len(fig.A.BBox) == 4, "A %d" % i)
        want(int(nums[2 * i]) == i and nums[2 * i + 1][0].objgen == fig.objgen, "Nums entry %d" % i)
        want(int(page.StructParents) == i and str(page.Tabs) == "/S", "page %d" % i)
        for key in ("/Type", "/S", "/P", "/Pg", "/K"):
            want(key in sect and key in p and key in fig, "keys %d" % i)
    print("OK" if not problems else "; ".join(problems))


commands = {"describe": describe, "img2pdf": cmd_img2pdf, "ccitt": cmd_ccitt, "render": cmd_render,
            "flatten": cmd_flatten, "struct": cmd_struct}
commands[sys.argv[1]](*sys.argv[2:])
