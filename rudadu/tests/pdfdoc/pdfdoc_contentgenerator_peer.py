#!/usr/bin/env python3
"""The pikepdf peer of the content-generator tests.

gs FILE.pdf
    One line per graphics-state dictionary of page 1's /ExtGState resources, in the
    order of the names: "Name: Key=value Key=value", keys sorted. A name value prints
    as /Name, a number as written, a boolean as true/false, an array in brackets, an
    indirect function as "fn<type>" and a dictionary as "dict".

resources FILE.pdf
    One line per resource category of page 1 and its names: "Category: Name Name".

colorspaces FILE.pdf
    One line per /ColorSpace resource of page 1: "Name=[/Pattern /DeviceRGB]" and the like.
"""
import sys

import pikepdf


def value(v):
    if isinstance(v, pikepdf.Name):
        return str(v)
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, (int, float)):
        return str(v)
    if isinstance(v, pikepdf.Array):
        return "[" + " ".join(value(e) for e in v) + "]"
    if isinstance(v, (pikepdf.Dictionary, pikepdf.Stream)):
        if "/FunctionType" in v:
            return "fn%d" % int(v.FunctionType)
        return "dict"
    try:
        return str(float(v))
    except Exception:
        return repr(v)


def main():
    what, path = sys.argv[1], sys.argv[2]
    pdf = pikepdf.open(path)
    page = pdf.pages[0]
    resources = page.obj.get("/Resources", pikepdf.Dictionary())
    if what == "gs":
        states = resources.get("/ExtGState", pikepdf.Dictionary())
        for name in sorted(states.keys()):
            entries = states[name]
            print(name[1:] + ": " + " ".join(k[1:] + "=" + value(entries[k]) for k in sorted(entries.keys())))
    elif what == "resources":
        for category in sorted(resources.keys()):
            entries = resources[category]
            if isinstance(entries, pikepdf.Dictionary):
                print(category[1:] + ": " + " ".join(k[1:] for k in sorted(entries.keys())))
    elif what == "colorspaces":
        spaces = resources.get("/ColorSpace", pikepdf.Dictionary())
        for name in sorted(spaces.keys()):
            print(name[1:] + "=" + value(spaces[name]))
    else:
        sys.exit("unknown command " + what)


if __name__ == "__main__":
    main()
