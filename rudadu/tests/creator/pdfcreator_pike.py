#!/usr/bin/python3
"""Prints one object of a PDF file as pikepdf reads it: pdfcreator_pike.py FILE N [KEY...].

Object N itself is printed in full; a value below it that is indirect as R:n.

The value at the path of keys below object N, with its kinds: i:5 an integer, r:1.3 a
real, b:true a boolean, /Name a name, s:(text) a string, [..] arrays, {..} dictionaries
with their keys sorted, R:n an indirect object, and stream dictionaries as {..}."""
import decimal
import sys

import pikepdf


def text(value, top=False):
    if isinstance(value, pikepdf.Object) and value.is_indirect and not top:
        return 'R:%d' % value.objgen[0]
    if isinstance(value, bool):
        return 'b:%s' % str(value).lower()
    if isinstance(value, int):
        return 'i:%d' % value
    if isinstance(value, decimal.Decimal):
        return 'r:%s' % ('%g' % float(value))
    if isinstance(value, pikepdf.Name):
        return str(value)
    if isinstance(value, pikepdf.String):
        return 's:(%s)' % str(value)
    if isinstance(value, pikepdf.Array):
        return '[' + ' '.join(text(v) for v in value) + ']'
    if isinstance(value, (pikepdf.Dictionary, pikepdf.Stream)):
        return '{' + ' '.join('%s=%s' % (k, text(value[k])) for k in sorted(value.keys())) + '}'
    return repr(value)


def main():
    with pikepdf.open(sys.argv[1]) as pdf:
        value = pdf.get_object(int(sys.argv[2]), 0)
        for key in sys.argv[3:]:
            value = value[key]
        print(text(value, len(sys.argv) == 3))


main()
