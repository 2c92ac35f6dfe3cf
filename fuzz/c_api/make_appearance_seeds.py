#!/usr/bin/env python3
"""Writes the seeds of appearance_xml_fuzz and appearance_json_fuzz: small descriptions
with every item kind, value syntax and a few failures."""
import json
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
corpus = os.path.join(here, "corpus")

xml = {
    "example.xml": '<content size="200pt 60pt"><image src="logo.png" width="50pt" margin-left="0pt"/>'
                   '<text font="Arial" font-size="9" color="0 0 0.5" margin-left="56pt">Signed on '
                   '[signature:date,utc,%Y-%m-%d]\n<span font-size="7" text-mode="stroke">[signature:location]'
                   '</span></text></content>',
    "indented.xml": '<content size="21cm 3cm">\n  <text text-align="center">\n    <span>a\nb</span>\n  </text>\n'
                    '  <pdf src="https://example.org/a.pdf" margin-top="auto" height="1in"/>\n</content>',
    "other_root.xml": '<root><image src="a.png"/><x><span>s</span></x></root>',
    "bad_value.xml": '<content><image src="i" width="1ptptptptptptptpt"/><image/></content>',
    "not_well_formed.xml": '<content><text>',
    "blocks.xml": '<content size="200pt 60pt"><image src="a.png" width="90pt"/><pdf src="x.pdf" margin-left="100pt"/>'
                  '<image src="b.png" margin-top="5pt" height="20pt"/><pdf src="y.pdf"/></content>',
    "namespaced.xml": '<a:content xmlns:a="urn:x" size="1mm 2mm"><a:text color="1 2 3">x<!--c-->y</a:text></a:content>',
}
js = {
    "example.json": {"size": "200pt 60pt", "content": [
        {"image": "logo.png", "width": "50pt", "margin-left": "0pt"},
        {"font-size": "9", "color": "0 0 0.5", "margin-left": "56pt",
         "text": ["Signed on [signature:date,utc,%Y]\n", {"font-size": "7", "text": "[signature:location]"}]}]},
    "spans.json": {"content": [{"text-align": "right", "text-mode": "stroke", "font": "DejaVu Sans",
                                "text": [{"text": "a\nb\n", "color": "1 0 0"}, "c\n", {}]}]},
    "mixed.json": {"size": "1in 1cm", "content": [1, {"pdf": "p.pdf", "margin-top": "auto"}, {"other": 1},
                                                   {"image": "i", "width": 5}]},
    "blocks.json": {"size": "3in 1in", "content": [{"image": "a.png", "width": "1in"},
                                                   {"pdf": "x.pdf", "margin-left": "1in", "width": "1in"},
                                                   {"image": "bb.png", "margin-right": "0pt", "width": "0.5in"}]},
    "bad.json": {"size": 3, "content": [{"text": [1, "x"]}, {"image": "i", "height": "-1pt"}]},
}
raw = {"empty.json": "{}", "array.json": "[]", "truncated.json": '{"content": [', "bom.json": "\ufeff{}"}

os.makedirs(os.path.join(corpus, "appearance_xml_fuzz"), exist_ok=True)
os.makedirs(os.path.join(corpus, "appearance_json_fuzz"), exist_ok=True)
for name, text in xml.items():
    with open(os.path.join(corpus, "appearance_xml_fuzz", name), "w", encoding="utf-8") as f:
        f.write(text)
for name, value in js.items():
    with open(os.path.join(corpus, "appearance_json_fuzz", name), "w", encoding="utf-8") as f:
        json.dump(value, f)
for name, text in raw.items():
    with open(os.path.join(corpus, "appearance_json_fuzz", name), "w", encoding="utf-8") as f:
        f.write(text)
sys.exit(0)
