#!/usr/bin/python3
"""Prints what pikepdf reads of a portfolio: pdfcreator_portfolio.py FILE.

One JSON line: the page count, the catalog's PageMode, its Collection (names as "/Name",
text strings decoded, dictionary keys sorted), the subtypes of its output intents and
the names of the embedded files."""
import json
import sys

import pikepdf


def plain(value, depth=0):
    if depth > 16:
        return '...'
    if isinstance(value, pikepdf.Name):
        return str(value)
    if isinstance(value, pikepdf.String):
        return str(value)
    if isinstance(value, bool):
        return value
    if isinstance(value, int):
        return value
    if isinstance(value, pikepdf.Array):
        return [plain(v, depth + 1) for v in value]
    if isinstance(value, (pikepdf.Dictionary, pikepdf.Stream)):
        return {str(k)[1:]: plain(value[k], depth + 1) for k in sorted(value.keys())}
    return str(value)


def main():
    with pikepdf.open(sys.argv[1]) as pdf:
        root = pdf.Root
        result = {
            'pages': len(pdf.pages),
            'PageMode': plain(root.get('/PageMode')),
            'Collection': plain(root.get('/Collection')),
            'OutputIntents': [str(i.get('/S')) for i in root.get('/OutputIntents', [])],
            'files': sorted(pdf.attachments.keys()),
        }
    print(json.dumps(result, sort_keys=True, separators=(',', ':'), ensure_ascii=False))


main()
