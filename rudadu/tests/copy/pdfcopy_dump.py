#!/usr/bin/python3
"""What the document copier tests compare, one line per fact: pdfcopy_dump.py MODE FILE [PASSWORD].

outline  every outline item depth first (depth|title|Count), then "links ok" when every
         item's Parent, Prev, Last and the Count of each open item agree with its chain
         (read with pikepdf, loops guarded)
toc      PyMuPDF get_toc(): level|title|page
threads  per thread its ring walked from F by N (page number and R of each bead) until F
         again, "ring closed" and "V ok" when the back links agree; per page the thread
         and ring position of each of its B entries
pages    per page the own Rotate, MediaBox, CropBox, whether Resources is direct and
         the object number of font F1 (shared when equal), and the link destinations' pages
meta     Info entries and the pdfaid and dc:title properties of the XMP
"""
import sys

import pikepdf


def outline(pdf):
    root = pdf.Root.get('/Outlines')
    if root is None:
        return
    ok = True
    seen = set()
    lines = []

    def visible(item):
        # The visible descendants of an open item.
        total = 0
        child = item.get('/First')
        guard = set()
        while child is not None and child.objgen not in guard:
            guard.add(child.objgen)
            total += 1
            count = int(child.get('/Count', 0))
            if count > 0:
                total += visible(child)
            child = child.get('/Next')
        return total

    stack = [(root, 0)]
    while stack:
        node, depth = stack.pop()
        child = node.get('/First')
        children = []
        prev = None
        while child is not None and child.objgen not in seen:
            seen.add(child.objgen)
            children.append(child)
            if child.get('/Parent') is None or child.Parent.objgen != node.objgen:
                ok = False
            if prev is None and child.get('/Prev') is not None:
                ok = False
            if prev is not None and (child.get('/Prev') is None or child.Prev.objgen != prev.objgen):
                ok = False
            prev = child
            child = child.get('/Next')
        if children:
            if node.get('/Last') is None or node.Last.objgen != children[-1].objgen:
                ok = False
            count = int(node.get('/Count', 0))
            if node.objgen != root.objgen and count > 0 and count != visible(node):
                ok = False
            if count < 0 and -count != visible_closed(node):
                ok = False
        for c in reversed(children):
            stack.append((c, depth + 1))
        if node.objgen != root.objgen:
            lines.append('%d|%s|%s' % (depth, str(node.get('/Title', '')), int(node.get('/Count', 0))))
    lines.append('root count %d' % int(root.get('/Count', 0)))
    # Emitted in depth-first order: the stack pops children in order.
    for line in lines:
        print(line)
    print('links ok' if ok else 'links bad')


def visible_closed(item):
    # What a closed item's Count counts: its children, each open child with its own.
    total = 0
    child = item.get('/First')
    guard = set()
    while child is not None and child.objgen not in guard:
        guard.add(child.objgen)
        total += 1
        count = int(child.get('/Count', 0))
        if count > 0:
            total += count
        child = child.get('/Next')
    return total


def toc(path, password):
    import fitz
    doc = fitz.open(path)
    if password:
        doc.authenticate(password)
    for level, title, page in doc.get_toc(simple=True):
        print('%d|%s|%d' % (level, title, page))


def page_index(pdf):
    return {p.obj.objgen: n + 1 for n, p in enumerate(pdf.pages)}


def threads(pdf):
    pages = page_index(pdf)
    where = {}
    for t, thread in enumerate(pdf.Root.get('/Threads', [])):
        first = thread.F
        bead = first
        ring = []
        back_ok = True
        previous = None
        for _ in range(20):
            where[bead.objgen] = (t, len(ring))
            page = pages.get(bead.P.objgen, 0) if bead.get('/P') is not None else 0
            ring.append('%d:%s' % (page, [float(v) for v in bead.R]))
            if previous is not None and bead.V.objgen != previous.objgen:
                back_ok = False
            if bead.T.objgen != thread.objgen:
                back_ok = False
            previous = bead
            bead = bead.N
            if bead.objgen == first.objgen:
                break
        closed = bead.objgen == first.objgen and first.V.objgen == previous.objgen
        print('thread %d %s %s %s %s' % (t, str(thread.I.Title), ' '.join(ring), 'ring closed' if closed else 'ring open',
                                         'V ok' if back_ok else 'V bad'))
    for n, page in enumerate(pdf.pages):
        beads = page.obj.get('/B')
        if beads is None:
            continue
        print('page %d B %s' % (n + 1, ' '.join('%s' % (where.get(b.objgen, 'none'),) for b in beads)))


def pages(pdf):
    index = page_index(pdf)
    for n, page in enumerate(pdf.pages):
        obj = page.obj
        res = obj.get('/Resources')
        font = res.Font.F1.objgen[0] if res is not None and '/Font' in res else 0
        links = []
        for a in obj.get('/Annots', []):
            dest = a.get('/Dest')
            if dest is not None:
                links.append(str(index.get(dest[0].objgen, 0)))
        print('page %d Rotate %s MediaBox %s CropBox %s Resources %s F1 %d links %s' % (
            n + 1, obj.get('/Rotate', 'none'), [float(v) for v in obj.get('/MediaBox', [])],
            [float(v) for v in obj.get('/CropBox', [])], 'indirect' if res is not None and res.is_indirect else 'direct',
            font, ','.join(links)))


def meta(pdf):
    for key, value in sorted(pdf.docinfo.items()):
        print('Info %s %s' % (key, str(value)))
    with pdf.open_metadata() as m:
        for key in ('pdfaid:part', 'pdfaid:conformance', 'dc:title'):
            print('XMP %s %s' % (key, m.get(key, 'none')))


def main():
    mode, path = sys.argv[1], sys.argv[2]
    password = sys.argv[3] if len(sys.argv) > 3 else ''
    if mode == 'toc':
        toc(path, password)
        return
    with pikepdf.open(path, password=password) as pdf:
        {'outline': outline, 'threads': threads, 'pages': pages, 'meta': meta}[mode](pdf)


if __name__ == '__main__':
    main()
