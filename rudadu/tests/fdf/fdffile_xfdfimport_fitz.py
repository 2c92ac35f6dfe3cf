#!/usr/bin/python3
"""Lists the annotations of a PDF as PyMuPDF reads them: fdffile_xfdfimport_fitz.py PDF.

One line per annotation, in page order:
page|subtype|rect|stroke colour|flags|contents|NM|has pop-up
with the rectangle as stored (x1 y1 x2 y2, %g), colour components as %.3f and white
space runs of the texts as one blank. A file
attachment adds a line "file|name|bytes in hex". Everything is read through PyMuPDF's
object access (its annotation objects do not survive long listings in this binding)."""
import sys

import fitz


def number(v):
    return '%g' % (0 if float(v) == 0 else float(v))


def main(path):
    doc = fitz.open(path)
    for page in doc:
        for xref, _, _ in page.annot_xrefs():
            get = lambda key, x=xref: doc.xref_get_key(x, key)
            kind, rect = get('Rect')
            rect = ' '.join(number(t) for t in rect.strip('[]').split()) if kind == 'array' else 'none'
            kind, colour = get('C')
            colour = ' '.join('%.3f' % float(c) for c in colour.strip('[]').split()) if kind == 'array' else 'none'
            flags = get('F')[1] if get('F')[0] == 'int' else '0'
            text = lambda key: ' '.join(get(key)[1].split()) if get(key)[0] == 'string' else ''
            subtype = get('Subtype')[1].lstrip('/')
            popup = '1' if get('Popup')[0] == 'xref' else '0'
            print('|'.join([str(page.number + 1), subtype, rect, colour, flags, text('Contents'), text('NM'), popup]))
            if subtype == 'FileAttachment':
                fs = int(get('FS')[1].split()[0])
                name = doc.xref_get_key(fs, 'UF')
                name = name if name[0] == 'string' else doc.xref_get_key(fs, 'F')
                data = doc.xref_stream(int(doc.xref_get_key(fs, 'EF/F')[1].split()[0]))
                print('|'.join(['file', name[1], data.hex()]))


if __name__ == '__main__':
    main(sys.argv[1])
