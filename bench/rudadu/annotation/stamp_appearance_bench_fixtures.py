#!/usr/bin/env python3
"""The file of stamp_appearance_bench: PAGES pages of 10 stamps each, none with an
appearance: the 18 predefined names in turn ("/SBApproved" ...), every fifth stamp turned
by 90 degrees and every fourth at opacity 0.5: 45 kinds of look. Written
directly as PDF text. Usage: stamp_appearance_bench_fixtures.py OUT PAGES"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from annotation_bench_pdf import annotated_pages, write_pdf  # noqa: E402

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
    write_pdf(path, annotated_pages(annotations(page) for page in range(pages)))


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]))
