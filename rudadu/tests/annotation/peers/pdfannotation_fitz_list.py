"""Lists every annotation of a file as PyMuPDF reads it, one line each:
page|subtype|Rect (normalised)|F (0 when missing)|C|Contents|NM|AS|the normal states.

    pdfannotation_fitz_list.py FILE.pdf
"""
import re
import sys

import fitz


def value(doc, xref, key):
    kind, text = doc.xref_get_key(xref, key)
    return None if kind == "null" else (kind, text)


def number(text):
    return "%g" % float(text)


def main():
    doc = fitz.open(sys.argv[1])
    for page in doc:
        for xref, _kind, _id in page.annot_xrefs():
            subtype = value(doc, xref, "Subtype")
            if not subtype or subtype[0] != "name":
                continue
            rect = value(doc, xref, "Rect")
            nums = [float(n) for n in re.findall(r"[-+.\d]+", rect[1])] if rect else [0, 0, 0, 0]
            r = fitz.Rect(nums).normalize()
            flags = value(doc, xref, "F")
            colour = value(doc, xref, "C")
            # An empty array is no colour, as a missing one.
            parts = re.findall(r"[-+.\d]+", colour[1]) if colour and colour[0] == "array" else []
            colour = "[" + " ".join(number(n) for n in parts) + "]" if parts else ""
            texts = []
            for key in ("Contents", "NM"):
                v = value(doc, xref, key)
                texts.append(v[1] if v and v[0] == "string" else "")
            state = value(doc, xref, "AS")
            states = value(doc, xref, "AP/N")
            names = sorted(re.findall(r"/([^\s/<>\[\]()]+)\s+\d+\s+0\s+R", states[1])) if states and states[0] == "dict" else []
            print("%d|%s|%s|%s|%s|%s|%s|%s|%s" % (
                page.number, subtype[1][1:], " ".join(number(v) for v in (r.x0, r.y0, r.x1, r.y1)),
                number(flags[1]) if flags else "0", colour, texts[0], texts[1],
                state[1][1:] if state and state[0] == "name" else "", ",".join(names)))


if __name__ == "__main__":
    main()
