#!/usr/bin/python3
"""Lists the annotations of an FDF file as qpdf reads them: fdffile_qpdf.py FILE.

One line per entry of Root -> FDF -> Annots, in order:
  index subtype page=N P=yes|no AP=yes|no NM=name popup=INDEX parent=INDEX irt=INDEX
(INDEX: the position in Annots of the object referred to, "-" without the entry, "x" when
it is no entry of Annots). Then "F=..." and "ID=n" (the number of ID strings), and
"warnings=..." with qpdf's warnings other than the missing PDF header."""
import json
import subprocess
import sys

run = subprocess.run(['qpdf', '--json=2', '--json-key=qpdf', sys.argv[1]], capture_output=True, text=True)
data = json.loads(run.stdout)
objects = data['qpdf'][1]


def value(ref):
    if isinstance(ref, str) and ref.endswith(' R'):
        entry = objects.get('obj:' + ref, {})
        return entry.get('value', entry.get('stream', {}).get('dict'))
    return ref


root = value(objects['trailer']['value']['/Root'])
fdf = value(root['/FDF'])
annots = value(fdf.get('/Annots', []))


def position(ref):
    if ref is None:
        return '-'
    return str(annots.index(ref)) if ref in annots else 'x'


def text(s):
    return s[2:] if isinstance(s, str) and s[:2] in ('u:', 'b:') else str(s)


for i, ref in enumerate(annots):
    a = value(ref)
    print(i, a.get('/Subtype', '?')[1:], 'page=%s' % a.get('/Page', '-'), 'P=%s' % ('yes' if '/P' in a else 'no'),
          'AP=%s' % ('yes' if '/AP' in a else 'no'), 'NM=%s' % text(a.get('/NM', '-')),
          'popup=%s' % position(a.get('/Popup')), 'parent=%s' % position(a.get('/Parent')),
          'irt=%s' % position(a.get('/IRT')))
print('F=%s' % text(fdf.get('/F', '-')))
print('ID=%d' % len(value(fdf.get('/ID', []))))
warnings = [line for line in run.stderr.splitlines()
            if line.startswith('WARNING') and "can't find PDF header" not in line]
print('warnings=%s' % ';'.join(warnings))
