#!/usr/bin/python3
"""Peers of the appearance text tests.

stext PDF            mutool draw -F stext of page 1, one line per baseline in reading order:
                     y<TAB>x0<TAB>x1<TAB>dir<TAB>fonts<TAB>colors<TAB>text (hex UTF-8), y and x in
                     points from the top left of the displayed page, x0 the first origin,
                     x1 the right edge of the last character.
fixtures OUTDIR      the keys and NSS database of pdfsign_fixtures.py, and rot<R>.pdf and
                     rot<R>-crop.pdf: a blank US Letter page with Rotate R (0, 90, 180, 270,
                     -90 as m90, 45), the second with CropBox 50 60 500 700
sigtime PDF          the M of the first signature dictionary: year month day hour minute
                     second and the offset in minutes
strftime EPOCH FMT.. time.strftime of the moment in the local zone (TZ) and in UTC, one
                     "local<TAB>utc" line per format (hex UTF-8), the calendar record with no
                     weekday, day of year or daylight-saving flag, as the signer passes it.
"""
import os
import re
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))


def stext(path):
    out = subprocess.run(['mutool', 'draw', '-F', 'stext', '-o', '-', path, '1'],
                         capture_output=True, check=True).stdout
    root = ET.fromstring(out)
    lines = {}
    order = []
    for line in root.iter('line'):
        direction = line.get('dir', '')
        for font in line.iter('font'):
            for ch in font.iter('char'):
                y = round(float(ch.get('y')), 1)
                x = float(ch.get('x'))
                quad = [float(v) for v in ch.get('quad').split()]
                right = max(quad[0], quad[2], quad[4], quad[6])
                key = (y, direction)
                if key not in lines:
                    lines[key] = {'x0': x, 'x1': right, 'fonts': [], 'colors': [], 'text': ''}
                    order.append(key)
                entry = lines[key]
                entry['x0'] = min(entry['x0'], x)
                entry['x1'] = max(entry['x1'], right)
                name = font.get('name')
                if name not in entry['fonts']:
                    entry['fonts'].append(name)
                color = ch.get('color', '')
                if color not in entry['colors']:
                    entry['colors'].append(color)
                entry['text'] += ch.get('c')
    for key in order:
        e = lines[key]
        print('%.2f\t%.2f\t%.2f\t%s\t%s\t%s\t%s' % (key[0], e['x0'], e['x1'], key[1], ','.join(e['fonts']),
                                                  ','.join(e['colors']), e['text'].encode('utf-8').hex()))


def record(t):
    # C's tm_wday 0 and tm_yday 0 are Python's 6 and 1.
    return (t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, 6, 1, 0)


def strftime(epoch, formats):
    local = time.localtime(epoch)
    utc = time.gmtime(epoch)
    for f in formats:
        f = bytes.fromhex(f).decode('utf-8')
        print('%s\t%s' % (time.strftime(f, record(local)).encode('utf-8').hex(),
                          time.strftime(f, record(utc)).encode('utf-8').hex()))


def fixtures(out):
    import pikepdf
    import pdfsign_fixtures
    os.makedirs(out, exist_ok=True)
    pdfsign_fixtures.make_keys(out)
    for rotate in (0, 90, 180, 270, -90, 45):
        name = 'rot%s' % (('m%d' % -rotate) if rotate < 0 else rotate)
        for crop in (None, [50, 60, 500, 700]):
            pdf = pikepdf.new()
            pdf.add_blank_page(page_size=(612, 792))
            page = pdf.pages[0].obj
            if rotate:
                page.Rotate = rotate
            if crop:
                page.CropBox = crop
            pdf.save(os.path.join(out, name + ('-crop' if crop else '') + '.pdf'))


def sigtime(path):
    import pikepdf
    pdf = pikepdf.open(path)
    for field in pdf.Root.AcroForm.Fields:
        if '/V' in field:
            m = re.match(r"D:(\d{4})(\d\d)(\d\d)(\d\d)(\d\d)(\d\d)(?:([+-])(\d\d)'(\d\d)'?|Z)?", str(field.V.M))
            offset = 0
            if m.group(7):
                offset = (int(m.group(8)) * 60 + int(m.group(9))) * (1 if m.group(7) == '+' else -1)
            print(' '.join(m.group(i) for i in range(1, 7)), offset)
            return
    sys.exit('no signature')


if __name__ == '__main__':
    if sys.argv[1] == 'fixtures':
        fixtures(sys.argv[2])
    elif sys.argv[1] == 'sigtime':
        sigtime(sys.argv[2])
    elif sys.argv[1] == 'stext':
        stext(sys.argv[2])
    elif sys.argv[1] == 'strftime':
        strftime(int(sys.argv[2]), sys.argv[3:])
    else:
        sys.exit('unknown command')
