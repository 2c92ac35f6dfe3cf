#!/usr/bin/env python3
"""Reads the line dump of a recognition result (tif_ocrgen.h) and writes what a result
should give, as an independent reading of the same tree.

    tif_ocrtree.py csv DUMP OUT    the tab-separated form
"""
import sys
from decimal import Decimal


class Node:
    def __init__(self, kind, fields):
        self.kind = kind
        self.fields = fields
        self.children = []


def read_tree(path):
    stack = []
    root = None
    with open(path, encoding='ascii') as f:
        for line in f:
            parts = line.rstrip('\n').split('\t')
            depth, kind, fields = int(parts[0]), parts[1], parts[2:]
            node = Node(kind, fields)
            del stack[depth:]
            if stack:
                stack[-1].children.append(node)
            else:
                root = node
            stack.append(node)
    return root


def text(hexed):
    if hexed == '-':
        return None
    units = [int(hexed[i:i + 4], 16) for i in range(1, len(hexed), 4)]
    return b''.join(u.to_bytes(2, 'little') for u in units).decode('utf-16-le')


def number(value):
    """Plain decimal, at most 12 significant digits, no trailing zeros or point."""
    if value == 0:
        return '0'
    s = format(Decimal('%.12g' % value), 'f')
    if '.' in s:
        s = s.rstrip('0').rstrip('.')
    return s


def walk(node, out):
    if node.kind == 'fragment':
        l, t, r, b, size, font, family, styles, baseline = node.fields[:9]
        string = text(node.fields[12])
        if string:
            out.append('\t'.join([number(float(size)), text(font) or '', family, styles, baseline, l, t, r, b,
                                  string]) + '\n')
        return
    if node.kind == 'barcode':
        l, t, r, b, _type, hexflag, value = node.fields
        out.append('\t'.join(['11', 'BarcodeHex' if hexflag == '1' else 'Barcode', '2', '1', b, l, t, r, b,
                              text(value) or '']) + '\n')
        return
    for child in node.children:
        walk(child, out)


def main():
    if len(sys.argv) != 4 or sys.argv[1] != 'csv':
        sys.exit(__doc__)
    out = ['FontSize\tFontName\tFontFamily\tFontStyles\tBaseline\tLeft\tTop\tRight\tBottom\tString\n']
    walk(read_tree(sys.argv[2]), out)
    with open(sys.argv[3], 'wb') as f:
        f.write(''.join(out).encode('ascii'))


if __name__ == '__main__':
    main()
