#!/usr/bin/python3
"""Prints one object of a PDF file as qpdf reads it, compactly: pdfcreator_json.py FILE N.

Numbers are printed with six significant digits (so 1 and 1.0 read alike), names and
references as qpdf's JSON gives them ("/Name", "5 0 R"), a stream as {"dict": ...}.
Dictionary keys come sorted: qpdf does not keep their order."""
import json
import subprocess
import sys


def norm(value):
    if isinstance(value, bool) or value is None:
        return value
    if isinstance(value, (int, float)):
        return float('%.6g' % value)
    if isinstance(value, list):
        return [norm(v) for v in value]
    if isinstance(value, dict):
        return {k: norm(v) for k, v in value.items()}
    return value


def main():
    path, number = sys.argv[1], int(sys.argv[2])
    out = subprocess.run(['qpdf', '--json=2', '--json-key=qpdf', '--json-object=%d' % number, path],
                         capture_output=True, text=True).stdout
    objects = json.loads(out)['qpdf'][1]
    entry = objects.get('obj:%d 0 R' % number)
    if entry is None:
        print('missing')
        return
    if 'stream' in entry:
        value = {'dict': entry['stream']['dict']}
    else:
        value = entry['value']
    text = json.dumps(norm(value), sort_keys=True, separators=(',', ':'))
    print(text.replace('.0,', ',').replace('.0]', ']').replace('.0}', '}'))


main()
