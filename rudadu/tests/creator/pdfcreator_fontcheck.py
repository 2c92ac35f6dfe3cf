#!/usr/bin/python3
"""Checks a finished font of a PDF file against the font file it was made from, with
fontTools: pdfcreator_fontcheck.py PDF FONT-OBJECT ORIGINAL FACE TEXT-HEX KEEP-SPACE.

FACE is the face index in a collection (0 otherwise); TEXT-HEX the text shown in the
font as UTF-8 in hexadecimal; KEEP-SPACE 1 when the space glyph is to be kept. Prints one
line per finding ("ok" alone when there is none), then the facts:
  glyphs: the glyph set of the embedded program is the glyphs of the text plus .notdef
          (and the space when kept); TrueType glyphs without outline do not count;
          under a predefined CMap a CID-keyed CFF program is keyed by the collection's
          CIDs: the glyph of each character's CID (through poppler's copy of the CMap)
          must draw like the original's glyph of the character;
  widths: Widths (for the codes of the text) or W hold the original advances scaled
          to 1000 units, plus 0.5 and truncated, and W holds only used glyphs;
  charset: CharSet, when present, lists the subset program's glyphs in order;
  cidset: CIDSet, when present, has the bit of every CID of the subset program."""
import io
import json
import struct
import subprocess
import sys
import tempfile

from fontTools import agl
from fontTools.cffLib import CFFFontSet
from fontTools.pens.basePen import NullPen
from fontTools.pens.recordingPen import RecordingPen
from fontTools.t1Lib import T1Font
from fontTools.ttLib import TTFont


def objects(path):
    out = subprocess.run(['qpdf', '--json=2', '--json-key=qpdf', path], capture_output=True, text=True).stdout
    return json.loads(out)['qpdf'][1]


def resolve(objs, value):
    if isinstance(value, str) and value.endswith(' R'):
        entry = objs.get('obj:' + value)
        if entry is None:
            return None
        return entry['stream']['dict'] if 'stream' in entry else entry['value']
    return value


def stream_data(path, ref):
    number = int(ref.split()[0])
    return subprocess.run(['qpdf', '--show-object=%d' % number, '--filtered-stream-data', path],
                          capture_output=True).stdout


def pdf_string(value):
    # qpdf's JSON gives strings as "u:text" or "b:hex".
    if value.startswith('u:'):
        return value[2:].encode('latin-1', 'replace')
    if value.startswith('b:'):
        return bytes.fromhex(value[2:])
    return value.encode('latin-1', 'replace')


class Original:
    """The original font: advances in 1000 units by glyph name, glyph of a character."""

    def __init__(self, path, face):
        self.type1 = path.endswith('.t1')
        if self.type1:
            font = T1Font(path)
            font.parse()
            self.charstrings = font['CharStrings']
            self.names = list(self.charstrings.keys())
            self.cmap = {}
            for name in self.names:
                text = agl.toUnicode(name)
                if len(text) == 1:
                    self.cmap.setdefault(ord(text), name)
            self.order = None
            self.glyf = None
        else:
            self.tt = TTFont(path, fontNumber=face, lazy=True)
            self.upem = self.tt['head'].unitsPerEm
            self.cmap = self.tt.getBestCmap()
            self.order = self.tt.getGlyphOrder()
            self.glyf = self.tt['glyf'] if 'glyf' in self.tt else None

    def advance(self, name):
        if self.type1:
            cs = self.charstrings[name]
            cs.draw(NullPen())
            return int(cs.width + 0.5)
        width = self.tt['hmtx'][name][0]
        return int(width * 1000.0 / self.upem + 0.5)

    def has_outline(self, name):
        if self.glyf is None:
            return True
        return self.glyf[name].numberOfContours != 0


def program_glyphs(kind, data, desc):
    """(glyph names in order, names that count as present, CIDs when CID-keyed)."""
    if kind == '/FontFile2':
        tt = TTFont(io.BytesIO(data))
        order = tt.getGlyphOrder()
        glyf = tt['glyf']
        present = [g for g in order if glyf[g].numberOfContours != 0 or g == '.notdef']
        return order, present, None
    if kind == '/FontFile3':
        cff = CFFFontSet()
        cff.decompile(io.BytesIO(data), None)
        top = cff[cff.fontNames[0]]
        charset = list(top.charset)
        cids = None
        if hasattr(top, 'ROS'):
            cids = [0 if g == '.notdef' else int(g[3:]) for g in charset]
        return charset, charset, cids
    # FontFile: the three parts as a PFB for fontTools.
    l1, l2 = desc['len1'], desc['len2']
    pfb = (b'\x80\x01' + struct.pack('<I', l1) + data[:l1] + b'\x80\x02' + struct.pack('<I', l2) +
           data[l1:l1 + l2] + b'\x80\x01' + struct.pack('<I', len(data) - l1 - l2) + data[l1 + l2:] + b'\x80\x03')
    with tempfile.NamedTemporaryFile(suffix='.pfb') as f:
        f.write(pfb)
        f.flush()
        font = T1Font(f.name)
        font.parse()
        names = list(font['CharStrings'].keys())
    return names, names, None


def predefined_cmap(objs, font, descendant):
    """Code to CID of the Type 0 font's predefined CMap (None for an identity CMap), read
    from poppler's CMap files; codes here are the two-byte UCS-2 values."""
    enc = font.get('/Encoding')
    if not isinstance(enc, str) or enc in ('/Identity-H', '/Identity-V'):
        return None
    info = resolve(objs, descendant['/CIDSystemInfo'])
    collection = '%s-%s' % (pdf_string(info['/Registry']).decode(), pdf_string(info['/Ordering']).decode())
    mapping = {}
    mode = None
    with open('/usr/share/poppler/cMap/%s/%s' % (collection, enc[1:]), encoding='latin-1') as f:
        for line in f:
            words = line.split()
            if len(words) == 2 and words[1] in ('begincidrange', 'begincidchar'):
                mode = words[1]
            elif words and words[0] in ('endcidrange', 'endcidchar'):
                mode = None
            elif mode == 'begincidrange' and len(words) == 3:
                first, last = int(words[0][1:-1], 16), int(words[1][1:-1], 16)
                for code in range(first, last + 1):
                    mapping[code] = int(words[2]) + code - first
            elif mode == 'begincidchar' and len(words) == 2:
                mapping[int(words[0][1:-1], 16)] = int(words[1])
    return mapping


def outline(charstrings, name):
    pen = RecordingPen()
    charstrings[name].draw(pen)
    return pen.value


def main():
    path, number, original_path, face, text_hex, keep = sys.argv[1:7]
    text = bytes.fromhex(text_hex).decode('utf-8')
    keep_space = keep == '1'
    objs = objects(path)
    font = resolve(objs, '%s 0 R' % number)
    original = Original(original_path, int(face))
    findings = []
    facts = {}

    cid = font.get('/Subtype') == '/Type0'
    if cid:
        descendant = resolve(objs, resolve(objs, font['/DescendantFonts'])[0])
        desc = resolve(objs, descendant['/FontDescriptor'])
    else:
        desc = resolve(objs, font['/FontDescriptor'])
    facts['basefont'] = font.get('/BaseFont')

    expected = {'.notdef'}
    for ch in text:
        name = original.cmap.get(ord(ch))
        if name is None:
            findings.append('no glyph for U+%04X in the original' % ord(ch))
        else:
            expected.add(name)
    if keep_space:
        expected.add(original.cmap[0x20])
    # Composite glyphs bring their components into the subset.
    if original.glyf is not None:
        todo = list(expected)
        while todo:
            g = todo.pop()
            glyph = original.glyf[g]
            if glyph.isComposite():
                for c in glyph.getComponentNames(original.glyf):
                    if c not in expected:
                        expected.add(c)
                        todo.append(c)

    kind = next((k for k in ('/FontFile', '/FontFile2', '/FontFile3') if k in desc), None)
    if kind is None:
        findings.append('no font file')
        print('\n'.join(findings))
        return
    stream_ref = desc[kind]
    data = stream_data(path, stream_ref)
    sdict = resolve(objs, stream_ref)
    info = {'len1': sdict.get('/Length1', 0), 'len2': sdict.get('/Length2', 0)}
    order, present, cids = program_glyphs(kind, data, info)
    cmap = predefined_cmap(objs, font, descendant) if cid else None
    # The CID of each glyph of the text, as the content's codes reach it.
    cid_of = {}
    if cmap is not None:
        for ch in text + (' ' if keep_space else ''):
            name = original.cmap.get(ord(ch))
            if name is not None and ord(ch) in cmap:
                cid_of[name] = cmap[ord(ch)]
        cid_of['.notdef'] = 0
    else:
        cid_of = {g: (original.order.index(g) if original.order else 0) for g in expected}
    if cmap is not None and cids is not None and kind == '/FontFile3':
        # Keyed by the collection: a glyph is the original's when it draws like it.
        cff = CFFFontSet()
        cff.decompile(io.BytesIO(data), None)
        top = cff[cff.fontNames[0]]
        facts['ros'] = '%s-%s-%d' % tuple(top.ROS)
        subset = top.CharStrings
        whole = original.tt['CFF '].cff.topDictIndex[0].CharStrings
        by_cid = {c: g for g, c in cid_of.items()}
        names = []
        for c, g in zip(cids, order):
            name = by_cid.get(c)
            if name is not None and name != '.notdef' and outline(subset, g) != outline(whole, name):
                findings.append('CID %d does not draw %s' % (c, name))
            names.append(name if name is not None else 'cid%05d' % c)
        present = names
    # CID-keyed CFF glyphs are named by CID; the original's names are its own.
    elif cids is not None and original.order is not None:
        names = [original.order[c] if c < len(original.order) else 'cid%05d' % c for c in cids]
    elif kind == '/FontFile2' and cid:
        # Glyph numbers are kept: name them as the original does.
        names = [original.order[i] for i in range(len(order))]
        present = [names[i] for i, g in enumerate(order) if g in set(present)]
    else:
        names = order
    if cids is not None and original.order is not None:
        present = names
    want = sorted(g for g in expected if kind != '/FontFile2' or original.has_outline(g) or g == '.notdef')
    got = sorted(set(present))
    facts['glyphs'] = got
    if got != want:
        findings.append('glyphs %s, expected %s' % (got, want))

    # Widths.
    if cid:
        dw = descendant.get('/DW', 1000)
        w = descendant.get('/W', [])
        widths = {}
        i = 0
        while i + 1 < len(w):
            first, run = w[i], w[i + 1]
            for k, value in enumerate(run):
                widths[first + k] = value
            i += 2
        glyph_of = {c: g for g, c in cid_of.items()}
        used_cids = set(glyph_of)
        for c, value in widths.items():
            if c not in used_cids:
                findings.append('W holds CID %d, which is not used' % c)
                continue
            want_w = original.advance(glyph_of[c])
            if value != want_w:
                findings.append('W of CID %d is %s, expected %d' % (c, value, want_w))
        for c in used_cids:
            if c not in widths and original.advance(glyph_of[c]) != dw:
                findings.append('CID %d missing from W' % c)
        facts['w'] = len(widths)
    else:
        first, last = font['/FirstChar'], font['/LastChar']
        widths = font['/Widths']
        if len(widths) != last - first + 1:
            findings.append('%d widths for %d..%d' % (len(widths), first, last))
        differences = {}
        enc = resolve(objs, font.get('/Encoding'))
        if isinstance(enc, dict):
            code = 0
            for item in enc.get('/Differences', []):
                if isinstance(item, int):
                    code = item
                else:
                    differences[code] = item[1:]
                    code += 1
        for k, value in enumerate(widths):
            code = first + k
            name = differences.get(code)
            if name is None:
                try:
                    u = bytes([code]).decode('cp1252')
                except UnicodeDecodeError:
                    continue
                name = original.cmap.get(ord(u))
            # Unused codes keep the widths the font was made with.
            if name is None or name not in expected:
                continue
            want_w = original.advance(name)
            if value != want_w:
                findings.append('width of code %d (%s) is %s, expected %d' % (code, name, value, want_w))
        facts['first'] = first
        facts['last'] = last

    if '/CharSet' in desc:
        charset = pdf_string(desc['/CharSet']).decode('latin-1')
        want_cs = ''.join('/' + g for g in order if g and g != '.notdef')
        facts['charset'] = charset
        if charset != want_cs:
            findings.append('CharSet %s, expected %s' % (charset, want_cs))
    if '/CIDSet' in desc:
        bits = stream_data(path, desc['/CIDSet'])
        have = {i for i in range(len(bits) * 8) if bits[i // 8] & (0x80 >> (i % 8))}
        facts['cidset'] = len(have)
        want_ids = set(cids) if cids is not None else set(range(len(order)))
        if have != want_ids:
            missing = sorted(want_ids - have)[:10]
            extra = sorted(have - want_ids)[:10]
            findings.append('CIDSet differs: missing %s, extra %s (%d bits)' % (missing, extra, len(have)))

    print('\n'.join(findings) if findings else 'ok')
    print(json.dumps(facts, sort_keys=True))


main()
