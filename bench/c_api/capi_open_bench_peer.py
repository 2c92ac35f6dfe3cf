#!/usr/bin/env python3
"""The peer of capi_open_bench: opens every PDF of the folder with pikepdf in this one
process and reads what the C API run reads (page count, version, permissions,
linearization, XFA state, the six Info texts and two dates, the XMP packet, the
signature fields with their names), then closes it. Prints "files N"."""
import os
import sys

import pikepdf


def main():
    folder = sys.argv[1]
    n = 0
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".pdf"):
            continue
        with pikepdf.open(os.path.join(folder, name)) as pdf:
            len(pdf.pages)
            pdf.pdf_version
            if pdf.is_encrypted:
                pdf.allow
            pdf.is_linearized
            acroform = pdf.Root.get("/AcroForm")
            if acroform is not None:
                acroform.get("/XFA")
                pdf.Root.get("/NeedsRendering")
            info = pdf.docinfo
            for key in ("/Title", "/Author", "/Subject", "/Keywords", "/Creator", "/Producer",
                        "/CreationDate", "/ModDate"):
                value = info.get(key)
                if value is not None:
                    str(value)
            meta = pdf.open_metadata()
            meta.get("dc:title")
            if acroform is not None:
                for field in acroform.get("/Fields", []):
                    if field.get("/FT") == "/Sig":
                        str(field.get("/T"))
                        field.get("/V")
            n += 1
    print("files", n)


if __name__ == "__main__":
    main()
