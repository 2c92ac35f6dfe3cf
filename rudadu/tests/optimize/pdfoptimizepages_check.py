#!/usr/bin/python3
# What the optimizer's page and catalog tests read back from an output, with pikepdf:
#   pagekeys FILE N   the sorted keys of page N's own dictionary
#   annots FILE N     the NM (else T, else Subtype) of each annotation on page N
#   contents FILE N   the number of content streams of page N, then the decoded data of
#                     the first and the last one
#   catalog FILE      the sorted keys of the catalog
#   form FILE         the sorted keys of AcroForm, then the T of each field
#   outline FILE      the sorted keys of the first outline item
#   info FILE         the sorted Info entries as key=value
#   xmp FILE          whether the catalog has Metadata, and whether its history names the
#                     action "optimized"
import sys

import pikepdf


def name_of(a):
    for k in ("/NM", "/T"):
        if k in a:
            return str(a[k])
    return str(a.Subtype)[1:]


def main():
    mode, path = sys.argv[1], sys.argv[2]
    pdf = pikepdf.open(path)
    if mode in ("pagekeys", "annots", "contents"):
        page = pdf.pages[int(sys.argv[3]) - 1].obj
        if mode == "pagekeys":
            print(" ".join(sorted(k[1:] for k in page.keys())))
        elif mode == "annots":
            print(",".join(name_of(a) for a in page.get("/Annots", [])))
        else:
            contents = page.get("/Contents")
            if contents is None:
                print("0")
                return
            parts = list(contents) if isinstance(contents, pikepdf.Array) else [contents]
            print(len(parts))
            print(repr(parts[0].read_bytes()))
            print(repr(parts[-1].read_bytes()))
    elif mode == "catalog":
        print(" ".join(sorted(k[1:] for k in pdf.Root.keys())))
    elif mode == "form":
        form = pdf.Root.get("/AcroForm")
        if form is None:
            print("none")
            return
        print(" ".join(sorted(k[1:] for k in form.keys())))
        print(",".join(str(f.get("/T", "?")) for f in form.get("/Fields", [])))
    elif mode == "outline":
        print(" ".join(sorted(k[1:] for k in pdf.Root.Outlines.First.keys())))
    elif mode == "info":
        print(" ".join(sorted("%s=%s" % (k[1:], str(v)) for k, v in pdf.docinfo.items())))
    elif mode == "xmp":
        has = "/Metadata" in pdf.Root
        data = pdf.Root.Metadata.read_bytes().decode("utf-8", "replace") if has else ""
        optimized = ">optimized<" in data or 'action="optimized"' in data
        print(has, optimized)


main()
