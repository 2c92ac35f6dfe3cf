"""Lists the ink annotations of a PDF as qpdf --json reads them, one line each:

    <page index>|<entries>|<decoded normal appearance>

The entries are the annotation dictionary without P and AP, references resolved, as
sorted JSON with numbers rounded to 4 decimals (so that 3 and 3.0 read alike); with
--border-defaults, BS gets its default style and width where they are left out. The
appearance is the decoded data of AP /N (escaped as JSON), "-" when there is none.
"""
import base64
import json
import subprocess
import sys


def main(path, defaults):
    out = subprocess.run(["qpdf", "--json", "--json-stream-data=inline", "--decode-level=generalized", path],
                         check=True, capture_output=True).stdout
    objects = json.loads(out)["qpdf"][1]

    def obj(ref):
        return objects["obj:" + ref]

    def resolve(v, depth=0):
        if isinstance(v, str) and v.endswith(" R") and ("obj:" + v) in objects and depth < 20:
            o = obj(v)
            if "value" in o:
                return resolve(o["value"], depth + 1)
            return {"stream": resolve(o["stream"]["dict"], depth + 1)}
        if isinstance(v, list):
            return [resolve(e, depth + 1) for e in v]
        if isinstance(v, dict):
            return {k: resolve(e, depth + 1) for k, e in v.items()}
        if isinstance(v, float):
            r = round(v, 4)
            return int(r) if r == int(r) else r
        return v

    pages = json.loads(out)["pages"]
    for n, page in enumerate(pages):
        dictionary = obj(page["object"])["value"]
        annots = resolve(dictionary.get("/Annots", []), 0) if not isinstance(dictionary.get("/Annots"), list) \
            else dictionary["/Annots"]
        for ref in annots:
            a = obj(ref)["value"] if isinstance(ref, str) else ref
            if a.get("/Subtype") != "/Ink":
                continue
            entries = {k: resolve(v) for k, v in a.items() if k not in ("/P", "/AP")}
            if defaults:
                # A solid border of width 1 may be written as such or left out.
                border = dict(entries.pop("/BS", {}))
                border.setdefault("/S", "/S")
                border.setdefault("/W", 1)
                entries["/BS"] = border
            data = "-"
            ap = a.get("/AP")
            ap = obj(ap)["value"] if isinstance(ap, str) else ap
            if isinstance(ap, dict) and isinstance(ap.get("/N"), str):
                stream = obj(ap["/N"]).get("stream")
                if stream is not None:
                    data = base64.b64decode(stream["data"]).decode("latin-1")
            print(str(n) + "|" + json.dumps(entries, sort_keys=True) + "|" + json.dumps(data))


if __name__ == "__main__":
    main(sys.argv[1], "--border-defaults" in sys.argv[2:])
