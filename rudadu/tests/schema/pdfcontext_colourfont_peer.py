#!/usr/bin/python3
"""qpdf's view of the patterns, shadings and functions of a PDF file.

    pdfcontext_colourfont_peer.py FILE

Reads `qpdf --json` (version 2) of the file and prints one line per object that has a
PatternType, ShadingType or FunctionType entry:

    <pattern|shading|function> NUM GEN TYPE REACHED ONLYINARRAY

TYPE is the entry's value as qpdf shows it (a number; anything else is printed as "x").
REACHED is 1 when the object is reachable from the resources of a page (the page's own
Resources or those of its ancestors, following every reference below them). ONLYINARRAY
is 1 when every reference to the object from a reachable object is an element of an array
held under a "/Function" or "/Functions" key (the sub-functions of a stitching function and
the per-component functions of a shading).
"""

import json
import re
import subprocess
import sys

REF = re.compile(r"^(\d+) (\d+) R$")

out = subprocess.run(["qpdf", "--json", "--json-key=qpdf", "--json-key=pages", sys.argv[1]],
                     capture_output=True, text=True)
if out.returncode not in (0, 3):
    sys.exit("qpdf failed: " + out.stderr)
doc = json.loads(out.stdout)
objects = doc["qpdf"][1]


def value_of(key):
    entry = objects.get(key)
    if entry is None:
        return None
    if "value" in entry:
        return entry["value"]
    if "stream" in entry:
        return entry["stream"].get("dict", {})
    return None


def obj_key(ref):
    return "obj:" + ref


# Every reference below a value, with the dictionary key under which the array or value
# holding it stands and whether it is an array element.
def references(value, key=None, in_array=False, found=None):
    if found is None:
        found = []
    if isinstance(value, str):
        m = REF.match(value)
        if m:
            found.append((m.group(1) + " " + m.group(2) + " R", key, in_array))
    elif isinstance(value, list):
        for element in value:
            references(element, key, True, found)
    elif isinstance(value, dict):
        for k, v in value.items():
            references(v, k, False, found)
    return found


roots = []
for page in doc.get("pages", []):
    ref = page["object"]
    seen = set()
    while ref and ref not in seen:
        seen.add(ref)
        d = value_of(obj_key(ref))
        if not isinstance(d, dict):
            break
        if "/Resources" in d:
            roots.append(d["/Resources"])
        parent = d.get("/Parent")
        ref = parent if isinstance(parent, str) and REF.match(parent) else None

reached = set()
array_only = {}
queue = []
for root in roots:
    queue.extend(references(root))
while queue:
    ref, key, in_array = queue.pop()
    sub = in_array and key in ("/Function", "/Functions")
    array_only[ref] = array_only.get(ref, True) and sub
    if ref in reached:
        continue
    reached.add(ref)
    v = value_of(obj_key(ref))
    if v is not None:
        queue.extend(references(v))

for key, entry in objects.items():
    if not key.startswith("obj:"):
        continue
    d = value_of(key)
    if not isinstance(d, dict):
        continue
    ref = key[4:]
    num, gen = ref.split()[0:2]
    for entry_key, kind in (("/PatternType", "pattern"), ("/ShadingType", "shading"), ("/FunctionType", "function")):
        if entry_key in d:
            t = d[entry_key]
            t = str(int(t)) if isinstance(t, (int, float)) else "x"
            print(kind, num, gen, t, int(ref in reached), int(array_only.get(ref, False)))
