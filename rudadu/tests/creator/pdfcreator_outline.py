#!/usr/bin/python3
"""Prints the outline of a PDF file as pikepdf reads it: pdfcreator_outline.py FILE.

One line per item in reading order: its depth, title and destination, the destination's
page as a zero-based page index followed by the rest of the array ("-" for none)."""
import sys

import pikepdf


def dest_text(pdf, dest):
    if dest is None:
        return '-'
    items = list(dest)
    page = items[0]
    index = next((i for i, p in enumerate(pdf.pages) if p.objgen == page.objgen), -1)
    rest = []
    for value in items[1:]:
        if isinstance(value, pikepdf.Name):
            rest.append(str(value))
        elif value is None:
            rest.append('null')
        else:
            rest.append('%g' % float(value))
    return ' '.join([str(index)] + rest)


def walk(pdf, items, depth):
    for item in items:
        print('%d|%s|%s' % (depth, item.title, dest_text(pdf, item.destination)))
        walk(pdf, item.children, depth + 1)


def main():
    with pikepdf.open(sys.argv[1]) as pdf:
        with pdf.open_outline() as outline:
            walk(pdf, outline.root, 0)


main()
