#!/usr/bin/env python3
"""Matches the native methods of the jar (javap -s -p) one to one with the library's
Java_com_vorlex_ exports (nm -D --defined-only). Usage:
check_natives.py <javap> <jar> <nm> <library>"""
import subprocess
import sys
import zipfile


def main():
    javap, jar, nm, library = sys.argv[1:5]
    with zipfile.ZipFile(jar) as z:
        classes = sorted(n[:-6].replace("/", ".") for n in z.namelist() if n.endswith(".class"))
    out = subprocess.run([javap, "-s", "-p", "-cp", jar] + classes, check=True, capture_output=True,
                         text=True).stdout
    natives = []
    current = None
    for line in out.splitlines():
        line = line.strip()
        for kind in ("class ", "interface ", "enum ", "record "):
            if line.endswith("{") and (" " + kind) in (" " + line):
                name = line.split(kind, 1)[1].split()[0].split("<")[0]
                current = name
        if " native " in " " + line and "(" in line and current:
            method = line.split("(")[0].split()[-1]
            if any(c in method for c in "_$") or any(ord(c) > 127 for c in method):
                print("native name that needs an escape: " + current + "." + method)
                return 1
            natives.append("Java_" + current.replace(".", "_") + "_" + method)
    overloaded = sorted({n for n in natives if natives.count(n) > 1})
    if overloaded:
        print("overloaded natives (their short names would clash):\n  " + "\n  ".join(overloaded))
        return 1
    natives = set(natives)
    syms = subprocess.run([nm, "-D", "--defined-only", library], check=True, capture_output=True, text=True).stdout
    exports = {line.split()[-1].split("@")[0] for line in syms.splitlines() if line.strip()}
    exports = {e for e in exports if e.startswith("Java_com_vorlex_")}
    missing = sorted(natives - exports)
    extra = sorted(exports - natives)
    if missing:
        print("natives without export:\n  " + "\n  ".join(missing))
    if extra:
        print("exports without native:\n  " + "\n  ".join(extra))
    if missing or extra:
        return 1
    print(f"{len(natives)} natives, each exported once")
    return 0


if __name__ == "__main__":
    sys.exit(main())
