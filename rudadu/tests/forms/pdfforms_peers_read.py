"""What the peers read of a form, one line per terminal field, for the cross-peer tests.

fields FILE: qpdf --json --json-key=acroform, its widgets grouped by the field they belong
to (the widget itself when it has a T, else its parent), in the order qpdf lists them:
  full name TAB type TAB flags TAB value TAB choices TAB quadding TAB pages
type is Tx, Btn or Ch (fields of other types are left out); a value of several texts and
the choices are joined by "|"; a button's value is its state name without the slash
("Off" when there is none); the quadding is that of text fields ("-" for the others);
pages are the widgets' page numbers, sorted, joined by ",". With --first only the first
field of a full name is kept, and fields without a name are left out.

values PEER FILE: full name TAB value for each field as qpdf, pypdf (get_fields) or pdftk
(dump_data_fields_utf8) reads it, sorted by name; values as above (pypdf lists every
field, non-terminal ones too, with the V of its own dictionary).

Usage: pdfforms_peers_read.py fields [--first] FILE | values qpdf|pypdf|pdftk FILE
"""
import json
import subprocess
import sys


def text(value):
    """A peer's value as one text: strings without qpdf's u: prefix, names without the
    slash, arrays joined by |, none empty."""
    if value is None:
        return ""
    if isinstance(value, list):
        return "|".join(text(v) for v in value)
    value = str(value)
    if value.startswith("u:"):
        return value[2:]
    if value.startswith("b:"):
        return bytes.fromhex(value[2:]).decode("latin-1")
    if value.startswith("/"):
        return value[1:]
    return value


def qpdf_fields(path):
    out = subprocess.run(["qpdf", "--json", "--json-key=acroform", path], capture_output=True, text=True)
    if out.returncode not in (0, 3):
        sys.exit("qpdf failed: " + out.stderr)
    fields = {}
    order = []
    for w in json.loads(out.stdout)["acroform"]["fields"]:
        key = w["object"] if w["partialname"] != "" or w["parent"] is None else w["parent"]
        if key not in fields:
            fields[key] = dict(w, pages=[])
            order.append(key)
        fields[key]["pages"].append(w["pageposfrom1"])
    return [fields[k] for k in order]


def fields(path, first):
    seen = set()
    for f in qpdf_fields(path):
        kind = f["fieldtype"].lstrip("/")
        if kind not in ("Tx", "Btn", "Ch"):
            continue
        if first and (f["fullname"] == "" or f["fullname"] in seen):
            continue
        seen.add(f["fullname"])
        value = text(f["value"])
        if kind == "Btn" and value == "" and not f["fieldflags"] & 65536:
            value = "Off"
        quadding = str(f["quadding"]) if kind == "Tx" else "-"
        pages = ",".join(str(p) for p in sorted(f["pages"]))
        print("\t".join([f["fullname"], kind, str(f["fieldflags"]), value, "|".join(f["choices"]), quadding, pages]))


def values_qpdf(path):
    found = {}
    for f in qpdf_fields(path):
        if f["fieldtype"] in ("/Tx", "/Btn", "/Ch") and f["fullname"] not in found:
            found[f["fullname"]] = text(f["value"])
    return found


def values_pypdf(path):
    import pypdf

    found = {}
    for name, f in (pypdf.PdfReader(path).get_fields() or {}).items():
        found[name] = text(f.get("/V"))
    return found


def values_pdftk(path):
    out = subprocess.run(["pdftk", path, "dump_data_fields_utf8"], capture_output=True)
    if out.returncode != 0:
        sys.exit("pdftk failed: " + out.stderr.decode("utf-8", "replace"))
    found = {}
    for block in out.stdout.decode("utf-8").split("---\n"):
        name = None
        vals = []
        for line in block.splitlines():
            if line.startswith("FieldName: "):
                name = line[len("FieldName: "):]
            elif line.startswith("FieldValue: "):
                vals.append(line[len("FieldValue: "):])
        if name is not None and name not in found:
            found[name] = "|".join(vals)
    return found


def main():
    if sys.argv[1] == "fields":
        first = "--first" in sys.argv
        fields([a for a in sys.argv[2:] if a != "--first"][0], first)
        return
    peer, path = sys.argv[2], sys.argv[3]
    found = {"qpdf": values_qpdf, "pypdf": values_pypdf, "pdftk": values_pdftk}[peer](path)
    for name in sorted(found):
        print(name + "\t" + found[name])


if __name__ == "__main__":
    main()
