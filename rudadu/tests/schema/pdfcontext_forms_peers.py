"""What the peers list of a file's forms, signatures and structure, one item a line, for the
schema's peer tests.

acroform FILE: qpdf --json --json-key=acroform: "field N" for each field object, "annot N"
for its widget annotation, "parent N" for its parent field.
pdfsig FILE: poppler's pdfsig: "sig NAME signed" or "sig NAME unsigned" per signature field.
struct FILE: poppler's pdfinfo -struct: "elem TYPE" per structure element (the type as
pdfinfo prints it, after the role map), "objr N" per object reference.

Usage: pdfcontext_forms_peers.py acroform|pdfsig|struct FILE
"""
import json
import re
import subprocess
import sys


def number(ref):
    m = re.match(r"(\d+) \d+ R$", ref or "")
    return int(m.group(1)) if m else None


def acroform(path):
    out = subprocess.run(["qpdf", "--json", "--json-key=acroform", path], check=True, capture_output=True).stdout
    for field in json.loads(out)["acroform"]["fields"]:
        for kind, ref in (("field", field.get("object")), ("annot", (field.get("annotation") or {}).get("object")),
                          ("parent", field.get("parent"))):
            n = number(ref)
            if n is not None:
                print(kind, n)


def pdfsig(path):
    out = subprocess.run(["pdfsig", "-nocert", path], capture_output=True, text=True).stdout
    name = None
    signed = False
    for line in out.splitlines() + ["Signature #end"]:
        if line.startswith("Signature #"):
            if name is not None:
                print("sig", name, "signed" if signed else "unsigned")
            name, signed = None, True
        elif "- Signature Field Name:" in line:
            name = line.split(":", 1)[1].strip()
        elif "is not signed" in line:
            signed = False


def struct(path):
    out = subprocess.run(["pdfinfo", "-struct", path], check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        text = line.strip()
        if not text:
            continue
        m = re.match(r"Object (\d+) \d+$", text)
        if m:
            print("objr", m.group(1))
        else:
            print("elem", text.split()[0])


if __name__ == "__main__":
    {"acroform": acroform, "pdfsig": pdfsig, "struct": struct}[sys.argv[1]](sys.argv[2])
