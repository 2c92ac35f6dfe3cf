#!/usr/bin/python3
"""Writes the seed corpus of context_copy_fuzz: the small inputs of the schema-guided copier
tests (signed fields in every state, the tagged file with references to uncopied targets,
patterns and forms, outline loops, closed items and bead rings) and the loop seeds of the
document traverser (Kids back to an ancestor, Parent chains, outline and action Next loops,
forms and patterns painting themselves).

    /usr/bin/python3 fuzz/rudadu/copy/make_context_copy_seeds.py
"""
import os
import shutil
import subprocess
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HERE = os.path.join(ROOT, "corpus", "context_copy")
TESTS = os.path.join(ROOT, "..", "..", "rudadu", "tests", "copy")
KEEP = ["signed.pdf", "struct.pdf", "pattern.pdf", "forms.pdf", "loop.pdf", "beads.pdf", "small-closed.pdf",
        "small-open.pdf", "pages.pdf"]


def main():
    os.makedirs(HERE, exist_ok=True)
    with tempfile.TemporaryDirectory() as folder:
        for script in ("pdfcopy_fixtures.py", "pdfcontextcopier_fixtures.py"):
            subprocess.run(["/usr/bin/python3", os.path.join(TESTS, script), folder], check=True)
        for name in KEEP:
            shutil.copy(os.path.join(folder, name), os.path.join(HERE, "fixture-" + name[:-4]))
    traverser = os.path.join(ROOT, "corpus", "doctraverser")
    for name in sorted(os.listdir(traverser)):
        if name.startswith("loop-"):
            shutil.copy(os.path.join(traverser, name), os.path.join(HERE, "traverser-" + name))


if __name__ == "__main__":
    main()
