#!/usr/bin/env python3
"""Reads page contents with pikepdf's content-stream parser and prints, per page asked
for, one line of what the content does with the graphics state:

    page N ops=.. q=.. Q=.. cm=.. clip=.. textclip=.. paint=.. empty=.. idlecm=.. idleclip=.. identity=.. depth=..

empty: save levels (q ... Q) inside which nothing is painted; idlecm and idleclip: cm and
clip (W, W* and clipping text) operators after which nothing is painted before their level
ends; identity: cm with the identity matrix; depth: the lowest save depth reached (below
0 when a Q has no q) or the depth left open at the end when that is not 0.

    pdfedit_content_peer.py FILE.pdf PAGE [PAGE ...]
"""
import sys

import pikepdf

PAINT = {"S", "s", "f", "F", "f*", "B", "B*", "b", "b*", "sh", "Do", "INLINE IMAGE", "Tj", "TJ", "'", '"'}


def check(page):
    parsed = list(pikepdf.parse_content_stream(page))
    stats = dict(ops=len(parsed), q=0, Q=0, cm=0, clip=0, textclip=0, paint=0, empty=0, idlecm=0, idleclip=0,
                 identity=0, depth=0)
    # One entry per open level: [painted in it, pending cm count, pending clip count].
    levels = [[False, 0, 0]]
    lowest = 0
    render_mode = 0
    text_clips = False
    for operands, op in parsed:
        op = str(op)
        if op == "q":
            stats["q"] += 1
            levels.append([False, 0, 0])
        elif op == "Q":
            stats["Q"] += 1
            if len(levels) == 1:
                lowest = min(lowest, -1)
                continue
            painted, cms, clips = levels.pop()
            if not painted:
                stats["empty"] += 1
            stats["idlecm"] += cms
            stats["idleclip"] += clips
            if painted:
                levels[-1] = [True, 0, 0]
        elif op == "cm":
            stats["cm"] += 1
            if [float(v) for v in operands] == [1, 0, 0, 1, 0, 0]:
                stats["identity"] += 1
            levels[-1][1] += 1
        elif op in ("W", "W*"):
            stats["clip"] += 1
            levels[-1][2] += 1
        elif op == "Tr":
            render_mode = int(operands[0])
        elif op == "BT":
            text_clips = False
        elif op == "ET":
            if text_clips:
                stats["textclip"] += 1
                levels[-1][2] += 1
        if op in ("Tj", "TJ", "'", '"') and render_mode >= 4:
            text_clips = True
        if op in PAINT and not (op in ("Tj", "TJ", "'", '"') and render_mode == 7):
            stats["paint"] += 1
            levels[-1][0] = True
            levels[-1][1] = 0
            levels[-1][2] = 0
    while len(levels) > 1:
        painted, cms, clips = levels.pop()
        stats["idlecm"] += cms
        stats["idleclip"] += clips
    stats["idlecm"] += levels[0][1]
    stats["idleclip"] += levels[0][2]
    stats["depth"] = lowest if lowest < 0 else stats["q"] - stats["Q"]
    return stats


def main():
    pdf = pikepdf.open(sys.argv[1])
    for n in sys.argv[2:]:
        s = check(pdf.pages[int(n) - 1])
        print("page %s %s" % (n, " ".join("%s=%d" % kv for kv in s.items())))


if __name__ == "__main__":
    main()
