#!/usr/bin/python3
"""What the peers read of the toolbox annotation tests' files.

  annots FILE   one line per page: "page N rot R" and one line per annotation of
                "Annots": subtype, popup=yes|no, parent=yes|no, AP=yes|no, and the entries
                C, IC, CA, Border (without its dashes), BS.W, BS.D when present (pikepdf).
  metadata FILE the dc:title of each page's own XMP packet, "-" without one (pikepdf,
                the packet parsed as XML).
  fdf FILE      one line per FDF annotation: subtype and "Page" (qpdf --json).
"""
import json
import subprocess
import sys
import xml.etree.ElementTree as ET


def number(x):
    v = float(x)
    return ("%.4g" % v).replace("-0", "0") if abs(v) < 1e-9 else "%.4g" % v


def array(a):
    return "[" + " ".join(number(x) for x in a) + "]"


def annots(path):
    import pikepdf
    pdf = pikepdf.open(path)
    for n, page in enumerate(pdf.pages, 1):
        print("page %d rot %d" % (n, int(page.obj.get("/Rotate", 0))))
        for a in page.obj.get("/Annots", []):
            line = [str(a.Subtype)[1:], "popup=" + ("yes" if "/Popup" in a else "no"),
                    "parent=" + ("yes" if "/Parent" in a else "no"),
                    "AP=" + ("yes" if "/AP" in a and "/N" in a.AP else "no")]
            for key in ("/C", "/IC"):
                if key in a:
                    line.append(key[1:] + "=" + array(a[key]))
            if "/CA" in a:
                line.append("CA=" + number(a.CA))
            if "/Border" in a:
                line.append("Border=" + array([x for x in a.Border if not isinstance(x, pikepdf.Array)]))
            if "/BS" in a:
                bs = a.BS
                if "/W" in bs:
                    line.append("BS.W=" + number(bs.W))
                if "/D" in bs:
                    line.append("BS.D=" + array(bs.D))
            print(" ".join(line))


def metadata(path):
    import pikepdf
    pdf = pikepdf.open(path)
    ns = {"dc": "http://purl.org/dc/elements/1.1/", "rdf": "http://www.w3.org/1999/02/22-rdf-syntax-ns#"}
    for page in pdf.pages:
        stream = page.obj.get("/Metadata")
        if stream is None:
            print("-")
            continue
        root = ET.fromstring(stream.read_bytes())
        titles = root.findall(".//dc:title/rdf:Alt/rdf:li", ns)
        print(titles[0].text if titles else "?")


def fdf(path):
    run = subprocess.run(["qpdf", "--json=2", "--json-key=qpdf", path], capture_output=True, text=True)
    objects = json.loads(run.stdout)["qpdf"][1]

    def value(ref):
        if isinstance(ref, str) and ref.endswith(" R"):
            entry = objects.get("obj:" + ref, {})
            return entry.get("value", entry.get("stream", {}).get("dict"))
        return ref

    root = value(objects["trailer"]["value"]["/Root"])
    for ref in value(value(root["/FDF"]).get("/Annots", [])):
        a = value(ref)
        print(a["/Subtype"][1:], "page=%s" % a.get("/Page", "-"))


if __name__ == "__main__":
    {"annots": annots, "metadata": metadata, "fdf": fdf}[sys.argv[1]](sys.argv[2])
