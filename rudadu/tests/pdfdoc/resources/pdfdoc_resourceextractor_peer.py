#!/usr/bin/env python3
"""What the resource extractor should hand out for each page of a file, read from
qpdf --json: the page's own Resources or else the nearest ancestor's, then per entry
  cs:<family>      a colour space (a Pattern space by its base; a plain one: nothing)
  sh:<type>        a shading with a colour space (and a function for types 1 to 3)
  image:<w>x<h>    an image XObject, mask:<w>x<h> one whose ImageMask is true
  font:<name>      a font other than a Type 3 font
  passed:<category>:<name>  a shading that yields no wrapper (reported, passed over)
One line per page, "page <n>:" and its items sorted (the walk's order is the file's,
which the JSON does not keep).
Usage: pdfdoc_resourceextractor_peer.py FILE.pdf"""
import json
import subprocess
import sys

FAMILIES = {
    "/DeviceGray": "DeviceGray", "/DeviceRGB": "DeviceRGB", "/DeviceCMYK": "DeviceCMYK", "/CalGray": "CalGray",
    "/CalRGB": "CalRGB", "/Lab": "Lab", "/ICCBased": "ICCBased", "/Indexed": "Indexed",
    "/Separation": "Separation", "/DeviceN": "DeviceN",
}


def main():
    out = subprocess.run(["qpdf", "--json", sys.argv[1]], check=True, capture_output=True).stdout
    doc = json.loads(out)
    objects = doc["qpdf"][1]

    def resolve(value):
        for _ in range(100):
            if isinstance(value, str) and value.endswith(" R"):
                entry = objects.get("obj:" + value, {})
                value = entry["value"] if "value" in entry else entry.get("stream", {}).get("dict")
            else:
                break
        return value

    def family(value):
        value = resolve(value)
        if isinstance(value, str):
            return FAMILIES.get(value) if value != "/Pattern" else "Pattern"
        if isinstance(value, list) and value:
            head = resolve(value[0])
            if head == "/Pattern":
                return family(value[1]) if len(value) > 1 else None
            return FAMILIES.get(head)
        return None

    for page in doc["pages"]:
        node = resolve(page["object"])
        resources = None
        for _ in range(100):
            if node is None:
                break
            if "/Resources" in node and isinstance(resolve(node["/Resources"]), dict):
                resources = resolve(node["/Resources"])
                break
            node = resolve(node.get("/Parent"))
        items = []
        for category, entries in (resources or {}).items():
            entries = resolve(entries)
            if not isinstance(entries, dict):
                continue
            for name, value in entries.items():
                name = name[1:]
                value = resolve(value)
                if category == "/ColorSpace":
                    f = family(value)
                    if f and f != "Pattern":
                        items.append("cs:" + f)
                elif category == "/Shading":
                    t = value.get("/ShadingType")
                    ok = "/ColorSpace" in value and (t not in (1, 2, 3) or "/Function" in value)
                    items.append("sh:%d" % t if ok else "passed:shading:" + name)
                elif category == "/XObject":
                    if value.get("/Subtype") == "/Image":
                        kind = "mask" if value.get("/ImageMask") is True else "image"
                        items.append("%s:%dx%d" % (kind, value["/Width"], value["/Height"]))
                elif category == "/Font":
                    if value.get("/Subtype") != "/Type3":
                        items.append("font:" + name)
        print("page %d: %s" % (page["pageposfrom1"], " ".join(sorted(items))))


if __name__ == "__main__":
    main()
