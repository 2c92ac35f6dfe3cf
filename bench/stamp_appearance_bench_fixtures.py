#!/usr/bin/env python3
"""The file of stamp_appearance_bench: PAGES pages of 10 stamps each, none with an
appearance: the 18 predefined names in turn ("/SBApproved" ...), every fifth stamp turned
by 90 degrees and every fourth at opacity 0.5: 45 kinds of look. Written
directly as PDF text. Usage: stamp_appearance_bench_fixtures.py OUT PAGES"""
import sys

NAMES = ["SBApproved", "SBExperimental", "SBNotApproved", "SBAsIs", "SBExpired", "SBNotForPublicRelease",
         "SBConfidential", "SBFinal", "SBSold", "SBDepartmental", "SBForComment", "SBTopSecret", "SBDraft",
         "SBForPublicRelease", "SBCompleted", "SBVoid", "SBPreliminaryResults", "SBInformationOnly"]


def annotations(page):
    out = []
    for i in range(10):
        x = 20 + (i % 2) * 290
        y = 40 + (i // 2) * 140
        name = NAMES[(page * 10 + i) % len(NAMES)]
        extra = ""
        if i % 5 == 4:
            extra += " /Rotate 90"
        if i % 4 == 3:
            extra += " /CA 0.5"
        out.append("<< /Type /Annot /Subtype /Stamp /Rect [%d %d %d %d] /Name /%s /F 4%s >>"
                   % (x, y, x + 250, y + 60, name, extra))
    return out


def main(path, pages):
    objects = ["<< /Type /Catalog /Pages 2 0 R >>", None]
    kids = []
    for page in range(pages):
        annots = annotations(page)
        first = len(objects) + 2
        kids.append(len(objects) + 1)
        refs = " ".join("%d 0 R" % (first + i) for i in range(len(annots)))
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [%s] >>" % refs)
        objects.extend(annots)
    objects[1] = "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join("%d 0 R" % k for k in kids), pages)
    with open(path, "wb") as f:
        f.write(b"%PDF-1.7\n")
        offsets = []
        pos = 9
        for i, o in enumerate(objects):
            data = ("%d 0 obj\n%s\nendobj\n" % (i + 1, o)).encode("latin-1")
            offsets.append(pos)
            f.write(data)
            pos += len(data)
        f.write(("xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)).encode())
        f.write("".join("%010d 00000 n \n" % off for off in offsets).encode())
        f.write(("trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n"
                 % (len(objects) + 1, pos)).encode())


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]))
