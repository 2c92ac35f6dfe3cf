#!/usr/bin/env python3
"""Fails when the shared library defines dynamic symbols other than the C API and the
JNI natives, or lacks a name of a *_exports.txt list beside this script. Usage:
check_exports.py <nm> <library>"""
import glob
import os
import re
import subprocess
import sys

ALLOWED = re.compile(r"^(Vorlex\w*|Java_com_vorlex_\w*|JNI_OnLoad|JNI_OnUnload|_init|_fini|_edata|_end|__bss_start)$")


def main():
    nm, library = sys.argv[1], sys.argv[2]
    out = subprocess.run([nm, "-D", "--defined-only", library], check=True, capture_output=True, text=True).stdout
    # Local symbols (a lower-case type other than the weak and unique kinds) bind nothing
    # outside the library; clang leaves a few of them in the dynamic table.
    rows = [line.split() for line in out.splitlines() if line.strip()]
    names = [r[-1] for r in rows if len(r) >= 2 and (r[-2].isupper() or r[-2] in "uvwi")]
    names = [n.split("@")[0] for n in names]
    bad = sorted(n for n in names if not ALLOWED.match(n))
    if bad:
        print("unexpected exports:\n  " + "\n  ".join(bad))
        return 1
    if not any(n.startswith("Vorlex_") for n in names):
        print("no C API function is exported")
        return 1
    # Lists of exports that callers rely on: one name a line, "#" starts a comment.
    missing = []
    for listed in sorted(glob.glob(os.path.join(os.path.dirname(os.path.abspath(__file__)), "*_exports.txt"))):
        with open(listed) as f:
            wanted = [line.split("#")[0].strip() for line in f]
        missing += [f"{n} ({os.path.basename(listed)})" for n in wanted if n and n not in names]
    if missing:
        print("missing exports:\n  " + "\n  ".join(missing))
        return 1
    print(f"{len(names)} exports, all expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
