"""Reads back what the annotation, action, form and array rule tests check, with pikepdf
and pdftoppm:

    facts FILE        one line per annotation of every page, named by its /T (else by
                      page and index): subtype, flags, appearance shape, actions, keys
    psnr A B          the PSNR in dB of the first pages of A and B rendered by
                      pdftoppm -r 96 (annotations shown)
"""
import os
import subprocess
import sys
import tempfile

import pikepdf


def text(o):
    try:
        return bytes(o).decode("latin-1")
    except Exception:
        return str(o)


def shape(ap):
    """The normal appearance: 'stream:<content>' for short contents, 'stream' for others,
    'states:<names>' for a state dictionary."""
    n = ap.get("/N")
    if n is None:
        return "none"
    if isinstance(n, pikepdf.Stream):
        data = n.read_bytes()
        return "stream:%r" % data if len(data) < 24 else "stream"
    if isinstance(n, pikepdf.Dictionary):
        return "states:" + ",".join(sorted(str(k)[1:] for k in n.keys()))
    return "other"


def facts(path):
    pdf = pikepdf.open(path)
    for pi, page in enumerate(pdf.pages):
        for ai, a in enumerate(page.obj.get("/Annots", [])):
            name = text(a.T) if "/T" in a else "p%d.%d" % (pi + 1, ai)
            items = ["subtype=" + str(a.get("/Subtype"))[1:], "F=" + str(a.get("/F"))]
            items.append("indirect=%s" % a.is_indirect)
            if "/AP" in a:
                items.append("AP=" + shape(a.AP))
                n = a.AP.get("/N")
                if isinstance(n, pikepdf.Stream) and "/BBox" in n:
                    items.append("BBox=" + ",".join("%g" % float(x) for x in n.BBox))
            else:
                items.append("AP=-")
            if "/AS" in a:
                items.append("AS=" + str(a.AS)[1:])
            if "/A" in a:
                items.append("A=" + str(a.A.get("/S")))
            if "/Dest" in a:
                d = a.Dest
                items.append("Dest=" + ("page" if isinstance(d[0], pikepdf.Dictionary) else str(d[0])) + "," +
                             ",".join(str(x) for x in list(d)[1:]))
            for key in ("CA", "ca", "BM", "C", "IC", "AA", "Movie", "3DD", "FS", "Parent", "Kids", "Subj", "NM",
                        "StructParent", "P"):
                if "/" + key in a:
                    items.append(key)
            print(name, " ".join(items))


def render(path, folder, tag):
    prefix = os.path.join(folder, tag)
    subprocess.run(["pdftoppm", "-r", "96", "-f", "1", "-l", "1", "-gray", path, prefix], check=True,
                   capture_output=True)
    name = [f for f in os.listdir(folder) if f.startswith(tag)][0]
    with open(os.path.join(folder, name), "rb") as f:
        data = f.read()
    # A binary PGM: header of three tokens after the magic.
    parts = data.split(b"\n", 3)
    w, h = (int(x) for x in parts[1].split())
    return w, h, parts[3]


def psnr(a, b):
    with tempfile.TemporaryDirectory() as folder:
        wa, ha, pa = render(a, folder, "a")
        wb, hb, pb = render(b, folder, "b")
    if (wa, ha) != (wb, hb):
        print("size %dx%d vs %dx%d" % (wa, ha, wb, hb))
        return
    mse = sum((x - y) * (x - y) for x, y in zip(pa, pb)) / float(len(pa))
    print("%.1f" % (99.0 if mse == 0 else 10 * __import__("math").log10(255.0 * 255.0 / mse)))


if __name__ == "__main__":
    if sys.argv[1] == "facts":
        facts(sys.argv[2])
    elif sys.argv[1] == "psnr":
        psnr(sys.argv[2], sys.argv[3])
