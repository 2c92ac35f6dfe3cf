"""Peers for the installed-font collection tests.

    pdfinstalledfonts_peer.py walk DIR
        prints the font files below DIR, one a line, in the order the directory
        listings give them (each subdirectory where it is met, links followed, a
        directory reached twice skipped, at most 32 levels below DIR).
    pdfinstalledfonts_peer.py fclist CACHEDIR DIR...
        writes a fontconfig configuration naming only the DIRs (and CACHEDIR as its
        cache), runs fc-list over it and prints "file<TAB>postscriptname" for every
        face of a file with a font extension (named instances of variable fonts
        left out), sorted.
    pdfinstalledfonts_peer.py tree DIR
        makes a test tree below DIR: font files copied from the Debian font packages
        under several names and depths, a file with another extension, a symbolic
        link loop and a folder nested deeper than the scan goes.
"""

import os
import shutil
import subprocess
import sys

EXTENSIONS = {"ttf", "ttc", "otf", "otc", "pfb", "pfa"}
MAX_DEPTH = 32


def is_font(name):
    dot = name.rfind(".")
    return dot >= 0 and name[dot + 1:].lower() in EXTENSIONS


def walk(directory, depth, seen, out):
    try:
        st = os.stat(directory)
    except OSError:
        return
    key = (st.st_dev, st.st_ino)
    if key in seen:
        return
    seen.add(key)
    try:
        names = os.listdir(directory)
    except OSError:
        return
    for name in names:
        path = directory.rstrip("/") + "/" + name
        try:
            st = os.stat(path)
        except OSError:
            continue
        if os.path.isdir(path):
            if depth < MAX_DEPTH:
                walk(path, depth + 1, seen, out)
        elif os.path.isfile(path) and is_font(name):
            out.append(path)


def fclist(cachedir, dirs):
    conf = os.path.join(cachedir, "fonts.conf")
    os.makedirs(cachedir, exist_ok=True)
    with open(conf, "w") as f:
        f.write('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n<fontconfig>\n')
        for d in dirs:
            f.write("  <dir>%s</dir>\n" % d)
        # fontconfig reads the caches of every cachedir and writes what they lack into the
        # first it may write: the scratch cache first, the system's after it, whose caches
        # spare parsing every installed font again (minutes for the CJK collections). The
        # other way round a test run as root wrote its scratch folders' caches there.
        f.write("  <cachedir>%s</cachedir>\n" % cachedir)
        f.write("  <cachedir>/var/cache/fontconfig</cachedir>\n</fontconfig>\n")
    env = dict(os.environ, FONTCONFIG_FILE=conf)
    text = subprocess.run(
        ["fc-list", "-f", "%{file}\t%{index}\t%{postscriptname}\n"],
        env=env, check=True, capture_output=True, text=True
    ).stdout
    lines = set()
    for line in text.splitlines():
        parts = line.split("\t")
        if len(parts) != 3 or not is_font(parts[0]):
            continue
        if int(parts[1] or 0) >= 65536:
            continue
        lines.add("%s\t%s" % (parts[0], parts[2].replace(" ", "")))
    for line in sorted(lines):
        print(line)


SOURCES = [
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/X11/Type1/NimbusMonoPS-Regular.pfb",
]


def tree(root):
    have = [s for s in SOURCES if os.path.exists(s)]
    if len(have) < 3:
        sys.exit("needs fonts-liberation2, fonts-dejavu-core and fonts-urw-base35")
    os.makedirs(os.path.join(root, "sub", "deeper"), exist_ok=True)
    shutil.copy(have[0], os.path.join(root, "Sans.TTF"))
    shutil.copy(have[1], os.path.join(root, "sub", "Serif.ttf"))
    shutil.copy(have[2], os.path.join(root, "sub", "deeper", "DejaVu.ttf"))
    if len(have) > 3:
        shutil.copy(have[3], os.path.join(root, "Mono.Pfb"))
    with open(os.path.join(root, "notes.txt"), "w") as f:
        f.write("not a font\n")
    # A loop back to the top and a second way into one folder.
    os.symlink("../..", os.path.join(root, "sub", "deeper", "up"))
    os.symlink("sub", os.path.join(root, "again"))
    # Deeper than the scan goes: the font there is never listed.
    deep = root
    for i in range(MAX_DEPTH + 2):
        deep = os.path.join(deep, "d%d" % i)
    os.makedirs(deep)
    shutil.copy(have[0], os.path.join(deep, "TooDeep.ttf"))


def main():
    if sys.argv[1] == "walk":
        out = []
        walk(sys.argv[2], 0, set(), out)
        for p in out:
            print(p)
    elif sys.argv[1] == "fclist":
        fclist(sys.argv[2], sys.argv[3:])
    elif sys.argv[1] == "tree":
        tree(sys.argv[2])


if __name__ == "__main__":
    main()
