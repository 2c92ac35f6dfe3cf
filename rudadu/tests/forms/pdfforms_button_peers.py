"""What the peers read of a file's fields: one line per field full name,

  name TAB qpdf value TAB qpdf appearance states TAB pypdf V TAB pdftk value TAB pdftk states

qpdf from --json --json-key=acroform (values as qpdf writes them: "/Yes" for a name,
"u:text" for a string, "-" for none; the appearance states of the field's widgets joined
by commas in qpdf's order), pypdf from get_fields() ("-" for no V), pdftk from
dump_data_fields_utf8 (FieldValue, "-" for none; FieldStateOption values joined by
commas). A peer that is missing or fails prints "?" in its columns; with --qpdf after the
path only qpdf is asked (pdftk starts a Java VM).
"""
import json
import subprocess
import sys


def main(path, qpdf_only=False):
    names = []
    qpdf_value, qpdf_states = {}, {}
    try:
        out = subprocess.run(["qpdf", "--json", "--json-key=acroform", path], capture_output=True, check=True).stdout
        for f in json.loads(out)["acroform"]["fields"]:
            name = f["fullname"]
            if name not in names:
                names.append(name)
            v = f["value"]
            qpdf_value[name] = "-" if v is None else str(v)
            state = (f.get("annotation") or {}).get("appearancestate") or "-"
            qpdf_states.setdefault(name, []).append(state)
    except Exception:
        pass
    pypdf_value = {}
    try:
        if qpdf_only:
            raise RuntimeError('not asked')
        import pypdf
        fields = pypdf.PdfReader(path).get_fields() or {}
        for name, f in fields.items():
            v = f.get("/V")
            pypdf_value[name] = "-" if v is None else str(v)
    except Exception:
        pypdf_value = None
    pdftk_value, pdftk_states = {}, {}
    try:
        if qpdf_only:
            raise RuntimeError('not asked')
        out = subprocess.run(["pdftk", path, "dump_data_fields_utf8"], capture_output=True, check=True,
                             text=True).stdout
        for block in out.split("---"):
            name, value, states = None, "-", []
            for line in block.splitlines():
                key, _, rest = line.partition(": ")
                if key == "FieldName":
                    name = rest
                elif key == "FieldValue":
                    value = rest
                elif key == "FieldStateOption":
                    states.append(rest)
            if name is not None:
                pdftk_value[name] = value
                pdftk_states[name] = states
    except Exception:
        pdftk_value = None
    for name in names:
        cols = [name, qpdf_value.get(name, "?"), ",".join(qpdf_states.get(name, ["?"]))]
        cols.append("?" if pypdf_value is None else pypdf_value.get(name, "?"))
        if pdftk_value is None:
            cols += ["?", "?"]
        else:
            cols += [pdftk_value.get(name, "?"), ",".join(pdftk_states.get(name, [])) or "-"]
        print("\t".join(cols))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:] == ["--qpdf"])
