#!/usr/bin/env python3
"""Fails when the shared library defines dynamic symbols other than the C API and the
JNI natives. Usage: check_exports.py <nm> <library>"""
import re
import subprocess
import sys

ALLOWED = re.compile(r"^(Vorlex\w*|Java_com_vorlex_\w*|JNI_OnLoad|JNI_OnUnload|_init|_fini|_edata|_end|__bss_start)$")


def main():
    nm, library = sys.argv[1], sys.argv[2]
    out = subprocess.run([nm, "-D", "--defined-only", library], check=True, capture_output=True, text=True).stdout
    names = [line.split()[-1] for line in out.splitlines() if line.strip()]
    names = [n.split("@")[0] for n in names]
    bad = sorted(n for n in names if not ALLOWED.match(n))
    if bad:
        print("unexpected exports:\n  " + "\n  ".join(bad))
        return 1
    if not any(n.startswith("Vorlex_") for n in names):
        print("no C API function is exported")
        return 1
    print(f"{len(names)} exports, all expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
