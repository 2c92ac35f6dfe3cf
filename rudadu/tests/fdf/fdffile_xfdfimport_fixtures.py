#!/usr/bin/python3
"""Writes the sources of the XFDF import tests into a folder: fdffile_xfdfimport_fixtures.py DIR.

target.pdf: two empty pages of 612 by 792. every.xfdf: one element of each of the 14 kinds
that make annotations, with every attribute and child each kind reads, spread over both
pages, and the names that make nothing (caret, link, sound, redact, projection) in between.
cases/NAME.xfdf: one annotation element each, for the edge cases of single attributes.
bomb.xfdf: a file attachment whose data is 64 MiB of zeros, Flate-compressed and hex-encoded
(about 130 KB of text)."""
import os
import sys
import zlib

import pikepdf
from pikepdf import Array, Dictionary, Name

NS = 'http://ns.adobe.com/xfdf/'


def xfdf(body, href='target.pdf'):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            f'<xfdf xmlns="{NS}" xml:space="preserve">\n'
            f'<f href="{href}"/>\n<annots>\n{body}\n</annots>\n</xfdf>\n')


COMMON = ('color="{color}" date="D:20240102030405+01\'00\'" flags="{flags}" name="{name}" '
          'rect="{rect}" title="Ada" creationdate="D:20230405060708Z" opacity="0.75" subject="Subject {name}"')


def element(tag, page, name, rect, color, flags, extra='', children=''):
    attrs = COMMON.format(color=color, flags=flags, name=name, rect=rect)
    return f'<{tag} page="{page}" {attrs} {extra}>{children}</{tag}>'


POPUP = '<popup open="yes" date="D:20240102030405Z" flags="print,nozoom" name="{0}-popup" rect="300,500,450,600"/>'
HEX_DATA = b'hello, attached world\n'.hex()

EVERY = [
    element('text', 0, 'n-text', '10,700,30,720', '#FFFF00', 'print',
            'icon="Comment" statemodel="Review" state="Accepted" inreplyto="other" replyType="group"',
            '<contents>A note</contents>' + POPUP.format('n-text')),
    element('highlight', 0, 'n-highlight', '50,600,200,620', '#FF8000', 'print,nozoom',
            'coords="50,620,200,620,50,600,200,600"', '<contents>Marked text</contents>' + POPUP.format('n-highlight')),
    '<caret page="0" rect="1,1,2,2" name="n-caret"/>',
    element('underline', 0, 'n-underline', '50,560,200,580', '#00FF00', 'print, norotate',
            'coords="50,580,200,580,50,560,200,560"', '<contents>Underlined</contents>'),
    element('strikeout', 0, 'n-strikeout', '50,520,200,540', '#FF0000', 'readonly',
            'coords="50,540,200,540,50,520,200,520"', '<contents>Struck</contents>'),
    element('squiggly', 0, 'n-squiggly', '50,480,200,500', '#0000FF', 'print,locked',
            'coords="50,500,200,500,50,480,200,480"', '<contents>Wavy</contents>'),
    '<link page="0" rect="1,1,2,2" name="n-link"/>',
    element('line', 0, 'n-line', '40,380,260,460', '#800080', 'print',
            'start="50,400" end="250,440" leaderLength="10" leaderExtended="4" leader-offset="2" '
            'interior-color="#00FFFF" intent="LineDimension" head="OpenArrow" tail="Slash" caption="yes" '
            'caption-style="Top" caption-offset-h="3" caption-offset-v="-2" width="2" dashes="3, 2" style="dash"',
            '<contents>A line</contents>' + POPUP.format('n-line')),
    element('circle', 0, 'n-circle', '300,380,400,460', '#008000', 'print,nozoom,norotate',
            'width="3" style="solid" interior-color="#C0C0C0" fringe="1,2,3,4"',
            '<contents>A circle</contents>' + POPUP.format('n-circle')),
    element('square', 0, 'n-square', '420,380,520,460', '#000080', 'hidden',
            'width="1.5" dashes="4,4" style="dash" interior-color="#FFC0CB" fringe="2,2,2,2"',
            '<contents>A square</contents>'),
    '<sound page="0" rect="1,1,2,2" name="n-sound"/>',
    element('polygon', 1, 'n-polygon', '50,600,250,750', '#804000', 'print',
            'width="2" interior-color="#FFFF80" intent="PolygonCloud"',
            '<vertices>50,600;250,600;150,750</vertices><contents>A polygon</contents>' + POPUP.format('n-polygon')),
    element('polyline', 1, 'n-polyline', '300,600,550,750', '#408000', 'print,noview',
            'width="1" interior-color="#FF0000" intent="polyline-dimension" head="Circle" tail="ClosedArrow"',
            '<vertices>300,600; 400,750; 550,600</vertices><contents>A polyline</contents>'),
    element('stamp', 1, 'n-stamp', '50,400,250,460', '#0000C0', 'print',
            'icon="SBApproved" rotation="90"', '<contents>Approved!</contents>' + POPUP.format('n-stamp')),
    '<redact page="1" rect="1,1,2,2" name="n-redact"/>',
    element('ink', 1, 'n-ink', '300,400,550,500', '#FF00FF', 'print,invisible',
            'width="2.5"',
            '<inklist><gesture>300,400;350,450;400,420</gesture><gesture>450,480;550,500</gesture></inklist>'
            '<contents>Ink</contents>' + POPUP.format('n-ink')),
    element('freetext', 1, 'n-freetext', '50,200,300,300', '#FFFFFF', 'print,togglenoview',
            'width="1" dashes="2,1" style="dash" rotation="0" justification="centered" intent="FreeTextCallout"',
            '<contents>Free text</contents>'
            '<contents-richtext><body xmlns="http://www.w3.org/1999/xhtml" '
            'xmlns:xfa="http://www.xfa.org/schema/xfa-data/1.0/" xfa:APIVersion="Acrobat:11.0.0" xfa:spec="2.0.2">'
            '<p>Free text</p></body></contents-richtext>'),
    '<projection page="1" rect="1,1,2,2" name="n-projection"/>',
    element('fileattachment', 1, 'n-fileattachment', '400,200,420,240', '#FF0000', 'print',
            'icon="Paperclip" modification="D:20240101000000Z" creation="D:20231231000000Z" '
            'checksum="0123456789abcdef" file="hello.txt" mimetype="text/plain"',
            f'<contents>Attached</contents><data MODE="filtered" encoding="hex" length="{len(HEX_DATA) // 2}">'
            f'{HEX_DATA}</data>'),
]

# The edge cases: one element each.
R = 'rect="10,20,110,70"'
CASES = {
    'color_red_hex': f'<square page="0" {R} color="#FF0000" name="c"/>',
    'color_word': f'<square page="0" {R} color="red" name="c"/>',
    'rect_plain': '<square page="0" rect="10,20,110,70" name="c"/>',
    'rect_comma_blank': '<square page="0" rect="10, 20, 110, 70" name="c"/>',
    'rect_blanks': '<square page="0" rect="10 20 110 70" name="c"/>',
    'rect_three': '<square page="0" rect="10,20,110" name="c"/>',
    'rect_missing': '<square page="0" name="c"/>',
    'rect_nan': '<square page="0" rect="nan,20,110,70" name="c"/>',
    'flags_two': f'<square page="0" {R} flags="print, nozoom" name="c"/>',
    'flags_unknown': f'<square page="0" {R} flags="print,sparkly" name="c"/>',
    'highlight_no_coords': f'<highlight page="0" {R} name="c"/>',
    'highlight_empty_coords': f'<highlight page="0" {R} coords="" name="c"/>',
    'stamp_sbapproved': f'<stamp page="0" {R} icon="SBApproved" name="c"/>',
    'stamp_approved': f'<stamp page="0" {R} icon="Approved" name="c"/>',
    'stamp_own': f'<stamp page="0" {R} icon="CompanyLogo" name="c"/>',
    'stamp_none': f'<stamp page="0" {R} name="c"/>',
    'text_review': f'<text page="0" {R} statemodel="Review" name="c"/>',
    'text_marked': f'<text page="0" {R} statemodel="Marked" name="c"/>',
    'text_state_only': f'<text page="0" {R} state="Accepted" name="c"/>',
    'text_bad_model': f'<text page="0" {R} statemodel="Voting" state="Accepted" name="c"/>',
    'text_group_reply': f'<text page="0" {R} title="Ada" inreplyto="x" replyType="group" name="c">'
                        '<popup rect="1,2,3,4"/></text>',
    'text_bad_state': f'<text page="0" {R} statemodel="Review" state="Maybe" name="c"/>',
    'line_no_width': f'<line page="0" {R} start="10,20" end="110,70" name="c"/>',
    'line_bad_width': f'<line page="0" {R} start="10,20" end="110,70" width="wide" name="c"/>',
    'line_no_start': f'<line page="0" {R} end="110,70" name="c"/>',
    'line_bad_end': f'<line page="0" {R} start="10,20" end="110" name="c"/>',
    'line_caption_no': f'<line page="0" {R} start="10,20" end="110,70" caption="no" caption-style="Top" name="c"/>',
    'line_bad_intent': f'<line page="0" {R} start="10,20" end="110,70" intent="LineArrows" name="c"/>',
    'opacity_bad': f'<square page="0" {R} opacity="half" name="c"/>',
    'fringe_bad': f'<square page="0" {R} fringe="1,2" name="c"/>',
    'attach_hex10': f'<fileattachment page="0" {R} name="c" file="a.bin"><data encoding="hex" length="5">'
                    '48656C6C6F</data></fileattachment>',
    'attach_hex5': f'<fileattachment page="0" {R} name="c" file="a.bin"><data encoding="hex" length="3">'
                   '48656</data></fileattachment>',
    'attach_ascii5': f'<fileattachment page="0" {R} name="c" file="a.txt"><data encoding="ascii" length="5">'
                     'Hello</data></fileattachment>',
    'attach_ascii_empty': f'<fileattachment page="0" {R} name="c" file="a.txt"><data encoding="ascii" '
                          'length="0"></data></fileattachment>',
    'attach_no_encoding': f'<fileattachment page="0" {R} name="c" file="a.txt"><data length="5">Hello</data>'
                          '</fileattachment>',
    'attach_base64': f'<fileattachment page="0" {R} name="c" file="a.txt"><data encoding="base64" length="5">'
                     'SGVsbG8=</data></fileattachment>',
    'attach_no_length': f'<fileattachment page="0" {R} name="c" file="a.txt"><data encoding="ascii" mode="odd">'
                        'Hello</data></fileattachment>',
    'attach_no_data': f'<fileattachment page="0" {R} name="c" file="a.txt"/>',
    'attach_flate': f'<fileattachment page="0" {R} name="c" file="a.txt"><data encoding="hex" filter="FlateDecode" '
                    f'length="13">{zlib.compress(b"Hello, Flate!").hex()}</data></fileattachment>',
    'caret': f'<caret page="0" {R} name="c"/>',
    'link': f'<link page="0" {R} name="c"/>',
    'prefixed': f'<x:square xmlns:x="{NS}" page="0" {R} name="c"/>',
    'popup_no_rect': f'<square page="0" {R} name="c"><popup open="yes"/></square>',
    'popup_bad_open': f'<square page="0" {R} name="c"><popup open="maybe" rect="1,2,3,4"/></square>',
    'vertices_bad': f'<polygon page="0" {R} name="c"><vertices>10,20;oops;110,70;60,90</vertices></polygon>',
    'gesture_bad': f'<ink page="0" {R} name="c"><inklist><gesture>10,20;30</gesture><gesture>40,50;60,70</gesture>'
                   '</inklist></ink>',
    'justify_other': f'<freetext page="0" {R} justification="justified" name="c"><contents>x</contents></freetext>',
    'rotation_bad': f'<freetext page="0" {R} rotation="ninety" name="c"><contents>x</contents></freetext>',
}

# Every decode filter name (and one unknown) over a few bytes that are no valid data of it.
FILTERS = ['ASCIIHexDecode', 'ASCII85Decode', 'LZWDecode', 'FlateDecode', 'RunLengthDecode', 'CCITTFaxDecode',
           'JBIG2Decode', 'DCTDecode', 'JPXDecode', 'Crypt', 'AHx', 'Fl', 'NoSuchDecode', '']
for i, name in enumerate(FILTERS):
    CASES[f'filter_{i}'] = (f'<fileattachment page="0" {R} name="c" file="a.bin"><data encoding="hex" '
                            f'filter="{name}, FlateDecode" length="8">00FF10E0789C0300</data></fileattachment>')


def main(folder):
    pdf = pikepdf.new()
    for _ in range(2):
        pdf.pages.append(pikepdf.Page(Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 612, 792]))))
    pdf.save(os.path.join(folder, 'target.pdf'))
    with open(os.path.join(folder, 'every.xfdf'), 'w', encoding='utf-8') as f:
        f.write(xfdf('\n'.join(EVERY)))
    os.makedirs(os.path.join(folder, 'cases'), exist_ok=True)
    for name, body in CASES.items():
        with open(os.path.join(folder, 'cases', name + '.xfdf'), 'w', encoding='utf-8') as f:
            f.write(xfdf(body))
    bomb = zlib.compress(b'\0' * (64 << 20), 9)
    with open(os.path.join(folder, 'bomb.xfdf'), 'w', encoding='utf-8') as f:
        f.write(xfdf(f'<fileattachment page="0" {R} name="bomb" file="zeros.bin"><data encoding="hex" '
                     f'filter="FlateDecode" length="{len(bomb)}">{bomb.hex()}</data></fileattachment>'))


if __name__ == '__main__':
    main(sys.argv[1])
