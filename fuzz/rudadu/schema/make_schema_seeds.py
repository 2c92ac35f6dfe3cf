#!/usr/bin/python3
"""Writes the seed corpus of schema_walk_fuzz (corpus/schema_walk/): the generated file of
the typed walk tests (a three-level page tree, outlines, a destinations tree with kids,
an article thread, optional content, page labels, the maker's piece data), its object-
stream twin and a copy encrypted by qpdf with an empty user password (AES-128), and small
hostile files: a page tree whose kids lead back to the root, an outline ring with Parent
and Prev loops, a destinations tree that is its own kid, deep nesting, values of the wrong
kind under every typed key, and a broken cross-reference table. The other families add
their seeds through make_schema_<family>_seeds.py into the same folder.

    /usr/bin/python3 fuzz/rudadu/schema/make_schema_seeds.py
"""
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
HERE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "corpus", "schema_walk")
sys.path.insert(0, os.path.join(ROOT, "rudadu", "tests", "schema"))

import pdfcontext_walk_fixtures as fixtures  # noqa: E402


def write_objects(name, objects):
    w = fixtures.Writer()
    for i, body in enumerate(objects, 1):
        w.add(i, body)
    w.write(os.path.join(HERE, name), 1)


def main():
    os.makedirs(HERE, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        tree = os.path.join(tmp, "tree.pdf")
        fixtures.make_tree(tree)
        shutil.copy(tree, os.path.join(HERE, "walk-tree.pdf"))
        if shutil.which("qpdf"):
            subprocess.run(["qpdf", "--object-streams=generate", tree, os.path.join(HERE, "walk-tree-objstm.pdf")],
                           check=True)
            subprocess.run(["qpdf", "--static-id", "--static-aes-iv", "--encrypt", "", "owner", "128", "--use-aes=y", "--", tree,
                            os.path.join(HERE, "walk-tree-aes.pdf")], check=True)

    # A page tree whose second level leads back to the root and to itself.
    write_objects("walk-pagetree-loop.pdf", [
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 99 /Parent 3 0 R >>",
        "<< /Type /Pages /Kids [2 0 R 3 0 R 4 0 R] /Parent 2 0 R /Count -1 >>",
        "<< /Type /Page /Parent 3 0 R /Contents [5 0 R 4 0 R 1 0 R] /B [6 0 R] /Kids 7 >>",
        "<< /Length 0 >>\nstream\n\nendstream",
        "<< /T 6 0 R /N 6 0 R /V 6 0 R /P 2 0 R >>",
    ])
    # An outline whose items form a ring by Next, with Prev, Last and First loops.
    write_objects("walk-outline-ring.pdf", [
        "<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R /OpenAction 4 0 R >>",
        "<< /Type /Pages /Kids [] /Count 0 >>",
        "<< /Type /Outlines /First 4 0 R /Last 5 0 R /Count 2 >>",
        "<< /Title (a) /Parent 3 0 R /Next 5 0 R /Prev 5 0 R /First 4 0 R /Last 3 0 R /Dest 5 0 R /A 4 0 R /SE 1 0 R >>",
        "<< /Title (b) /Parent 4 0 R /Next 4 0 R /Prev 4 0 R /Dest [4 0 R /XYZ 1 2 3 4 5 6 7] /A << /S /URI >> >>",
    ])
    # A destinations tree that is its own kid, with Names pairs of every kind.
    write_objects("walk-nametree-self.pdf", [
        "<< /Type /Catalog /Pages 2 0 R /Names << /Dests 3 0 R /EmbeddedFiles 3 0 R /Pages 3 0 R /AP 3 0 R >> "
        "/PageLabels 4 0 R >>",
        "<< /Type /Pages /Kids [] /Count 0 >>",
        "<< /Kids [3 0 R 3 0 R] /Names [(a) [2 0 R /Fit] (b) << /D 3 0 R >> 7 /x (c) 3 0 R (d)] /Limits [(a) (z) (x)] >>",
        "<< /Kids [4 0 R] /Nums [0 4 0 R 1 << /S /r >> -5 (x) 2] /Limits [0] >>",
    ])
    # Nesting far beyond any bound, in a dictionary the schema types.
    deep = "<< /Type /Catalog /Pages 2 0 R /OCProperties << /D << /Order " + "[" * 400 + "]" * 400 + \
        " /RBGroups " + "[" * 300 + "]" * 300 + " >> >> >>"
    write_objects("walk-deep.pdf", [deep, "<< /Type /Pages /Kids [] /Count 0 >>"])
    # Values of the wrong kind under every key the document level types.
    write_objects("walk-wrong-kinds.pdf", [
        "<< /Type /Catalog /Pages [1 0 R] /PageLabels (x) /Names 5 /Dests /D /ViewerPreferences [] /Outlines 2 0 R "
        "/Threads << /F 1 0 R >> /Metadata 3 /MarkInfo [] /SpiderInfo (s) /OutputIntents 4 0 R /PieceInfo [1 2] "
        "/OCProperties << /OCGs 3 0 R /D [1] /Configs << >> >> /Collection << /Schema [] /Folders 3 0 R >> "
        "/AcroForm << /Fields 1 0 R /XFA 3 0 R >> /OpenAction 7 >>",
        "<< /First (x) /Last 1 0 R /Count (y) >>",
        "<< /Length 1 /Subtype /XML /Parent 3 0 R /Child 3 0 R /Thumb 1 0 R >>\nstream\nx\nendstream",
        "[<< /DestOutputProfile 1 0 R >> null 4 0 R]",
    ])
    # A classic table whose offsets are wrong: the file is read by scanning.
    good = os.path.join(HERE, "walk-pagetree-loop.pdf")
    with open(good, "rb") as f:
        data = f.read()
    with open(os.path.join(HERE, "walk-broken-xref.pdf"), "wb") as f:
        f.write(data.replace(b"00000 n", b"00001 n").replace(b"startxref\n", b"startxref\n9"))


if __name__ == "__main__":
    main()
