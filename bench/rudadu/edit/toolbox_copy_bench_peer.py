#!/usr/bin/python3
"""The n-up of toolbox_copy_bench made with pikepdf: four input pages per Letter sheet,
each placed into its quarter with Page.add_overlay, then saved.
Usage: toolbox_copy_bench_peer.py INPUT OUTPUT"""
import sys

import pikepdf
from pikepdf import Rectangle


def main():
    src = pikepdf.open(sys.argv[1])
    out = pikepdf.new()
    count = len(src.pages)
    for first in range(0, count, 4):
        sheet = out.add_blank_page(page_size=(612, 792))
        for k in range(min(4, count - first)):
            x = 306 * (k % 2)
            y = 396 if k < 2 else 0
            sheet.add_overlay(src.pages[first + k], Rectangle(x, y, x + 306, y + 396))
    out.save(sys.argv[2])
    print(len(out.pages))


main()
