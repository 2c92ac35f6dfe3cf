#!/usr/bin/env python3
"""Writes the font programs the font-creation tests embed, into FOLDER:
  truetype.ttf   TrueType outlines (glyphs .notdef space A B C, cmap for 0x20 0x41-0x43)
  opentype.otf   the same glyphs with CFF outlines
  bare.cff       the CFF table of opentype.otf alone
  type1.t1       fonts-urw-base35's NimbusSans-Regular
The glyphs are those of the font-wrapper fixtures (made with fontTools).

    pdfdoc_fontcreation_programs.py FOLDER
"""

import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pdfdoc_font_fixtures import URW, bare_cff, build  # noqa: E402


def main(folder):
    ttf, _ = build(False, "FxTrue")
    otf, otf_font = build(True, "FxCff")
    with open(os.path.join(folder, "truetype.ttf"), "wb") as f:
        f.write(ttf)
    with open(os.path.join(folder, "opentype.otf"), "wb") as f:
        f.write(otf)
    with open(os.path.join(folder, "bare.cff"), "wb") as f:
        f.write(bare_cff(otf_font))
    shutil.copyfile(URW + ".t1", os.path.join(folder, "type1.t1"))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
