#!/usr/bin/env python3
"""Lists the functions and shadings of the wrapper tests' fixture as the public peers see
them, one line each, in the form the tests write from the wrappers:

  fn NAME OBJ kind=K domain=L..;.. range=.. [size=.. bps=.. order=.. encode=.. decode=..
     samples=HEX] [c0=.. c1=.. n=..] [bounds=.. encode=..] [stream=HEX] [subs=OBJ,OBJ]
  sh NAME OBJ type=T mutool=WORDS cs=NAME/N bbox=.. bg=.. aa=0|1 [coords=.. domain=..
     extend=.. radii=..] [fdomain=.. matrix=..] [bpc=.. bpcomp=.. bpf=.. decode=.. data=HEX]
     [fn=OBJ]

Values come from `qpdf --json` (object values, stream data decoded) with the PDF defaults
filled in; shading types from `mutool info -S`; stream data from `mutool show -b`, which
must agree with qpdf's (else the field reads MISMATCH).
Usage: pdfdoc_shading_peers.py FIXTURE.pdf"""
import base64
import json
import re
import subprocess
import sys


def num(v):
    v = float(v)
    if abs(v) < 5e-7:
        v = 0.0
    s = "%.6f" % v
    s = s.rstrip("0").rstrip(".")
    return s


def nums(values):
    return ",".join(num(v) for v in values)


def pairs(values):
    lo = [values[2 * i] for i in range(len(values) // 2)]
    hi = [values[2 * i + 1] for i in range(len(values) // 2)]
    return nums(lo) + ";" + nums(hi)


def objnum(ref):
    return int(ref.split()[0])


def main():
    path = sys.argv[1]
    out = subprocess.run(["qpdf", "--json", "--json-stream-data=inline", "--decode-level=generalized", path],
                         check=True, capture_output=True).stdout
    doc = json.loads(out)
    objects = doc["qpdf"][1]

    def decoded(ref, data):
        # The stream's decoded bytes as both peers give them.
        qpdf_bytes = base64.b64decode(data)
        theirs = subprocess.run(["mutool", "show", "-b", path, str(objnum(ref))], check=True,
                                capture_output=True).stdout
        return theirs.hex() if theirs == qpdf_bytes else "MISMATCH"

    def obj(ref):
        entry = objects["obj:" + ref] if isinstance(ref, str) and ref.endswith(" R") else None
        if entry is None:
            return ref, None
        if "stream" in entry:
            return entry["stream"]["dict"], entry["stream"].get("data")
        return entry["value"], None

    def value(v):
        if isinstance(v, str) and v.endswith(" R"):
            return obj(v)[0]
        return v

    def numbers(v):
        return [float(x) for x in value(v)]

    page = [k for k, v in objects.items() if isinstance(v.get("value"), dict) and v["value"].get("/Type") == "/Page"]
    res = value(objects[page[0]]["value"]["/Resources"])
    fns = value(value(res["/Properties"])["/Fn"])

    def function_line(name, ref):
        d, data = obj(ref)
        if isinstance(d, list):
            subs = [obj(r)[0] for r in d]
            m = len(numbers(subs[0]["/Domain"])) // 2
            line = "fn %s %d kind=array domain=%s range=%s" % (
                name, objnum(ref), pairs([-100000, 100000] * m), pairs([-100000, 100000] * len(d)))
            return line + " subs=" + ",".join(str(objnum(r)) for r in d)
        t = d["/FunctionType"]
        domain = numbers(d["/Domain"])
        line = "fn %s %d kind=%s domain=%s" % (name, objnum(ref), {0: "sampled", 2: "exponential", 3: "stitching",
                                                                4: "postscript"}.get(t, str(t)), pairs(domain))
        if "/Range" in d:
            line += " range=" + pairs(numbers(d["/Range"]))
        if t == 0:
            size = [int(x) for x in value(d["/Size"])]
            encode = numbers(d["/Encode"]) if "/Encode" in d else sum(([0, s - 1] for s in size), [])
            decode = numbers(d["/Decode"]) if "/Decode" in d else numbers(d["/Range"])
            order = int(d.get("/Order", 1))
            line += " size=%s bps=%d order=%d encode=%s decode=%s samples=%s" % (
                ",".join(str(s) for s in size), int(d["/BitsPerSample"]), order if order in (1, 3) else 1,
                pairs(encode), pairs(decode), decoded(ref, data))
        elif t == 2:
            c0 = numbers(d["/C0"]) if "/C0" in d else [0.0]
            c1 = numbers(d["/C1"]) if "/C1" in d else [1.0]
            line += " c0=%s c1=%s n=%s" % (nums(c0), nums(c1), num(d["/N"]))
        elif t == 3:
            subs = value(d["/Functions"])
            line += " bounds=%s encode=%s subs=%s" % (nums(numbers(d["/Bounds"])), pairs(numbers(d["/Encode"])),
                                                      ",".join(str(objnum(r)) for r in subs))
        elif t == 4:
            line += " stream=" + decoded(ref, data)
        return line

    for name in sorted(fns):
        if fns[name] == "null" or name in ("/F0bad", "/F1"):
            continue
        print(function_line(name[1:], fns[name]))

    components = {"/DeviceGray": 1, "/DeviceRGB": 3, "/DeviceCMYK": 4}
    info = subprocess.run(["mutool", "info", "-S", path], check=True, capture_output=True, text=True).stdout
    mutool = {}
    for m in re.finditer(r"^\s*\d+\s+\(\d+ 0 R\):\s+(.+?) \((\d+) 0 R\)", info, re.M):
        mutool[int(m.group(2))] = m.group(1)
    shadings = value(res["/Shading"])
    for name in sorted(shadings):
        ref = shadings[name]
        d, data = obj(ref)
        t = int(d["/ShadingType"])
        cs = d["/ColorSpace"]
        n = components[cs]
        line = "sh %s %d type=%d mutool=%s cs=%s/%d" % (name[1:], objnum(ref), t, mutool[objnum(ref)].replace(" ", "_"),
                                                         cs[1:], n)
        if "/BBox" in d:
            b = numbers(d["/BBox"])
            line += " bbox=" + nums([min(b[0], b[2]), min(b[1], b[3]), max(b[0], b[2]), max(b[1], b[3])])
        if "/Background" in d:
            bg = numbers(d["/Background"])
            line += " bg=" + nums([bg[i] if i < len(bg) else 0 for i in range(n)])
        line += " aa=%d" % (1 if d.get("/AntiAlias") is True else 0)
        if t in (2, 3):
            c = numbers(d["/Coords"])
            end = c[2:4] if len(c) == 4 else c[3:5]
            dom = numbers(d["/Domain"]) if "/Domain" in d else []
            ext = value(d["/Extend"]) if "/Extend" in d else []
            line += " coords=%s domain=%s extend=%s" % (
                nums(c[0:2] + end), nums([dom[0] if len(dom) > 0 else 0, dom[1] if len(dom) > 1 else 1]),
                "".join("1" if (len(ext) > i and ext[i] is True) else "0" for i in range(2)))
            if len(c) == 6:
                line += " radii=" + nums([c[2], c[5]])
        if t == 1:
            dom = numbers(d["/Domain"]) if "/Domain" in d else [0, 1, 0, 1]
            mat = numbers(d["/Matrix"]) if "/Matrix" in d else [1, 0, 0, 1, 0, 0]
            line += " fdomain=%s matrix=%s" % (nums([dom[0], dom[2], dom[1], dom[3]]), nums(mat))
        if t >= 4:
            dec = numbers(d["/Decode"])
            lo = [dec[4 + 2 * i] if 4 + 2 * i < len(dec) else 0 for i in range(n)]
            hi = [dec[5 + 2 * i] if 5 + 2 * i < len(dec) else 0 for i in range(n)]
            line += " bpc=%d bpcomp=%d bpf=%d decode=%s;%s;%s data=%s" % (
                int(d.get("/BitsPerCoordinate", 0)), int(d.get("/BitsPerComponent", 0)), int(d.get("/BitsPerFlag", 0)),
                nums(dec[0:4]), nums(lo), nums(hi), decoded(ref, data))
        else:
            f = d["/Function"]
            line += " fn=" + (str(objnum(f)) if isinstance(f, str) else "direct")
        print(line)


if __name__ == "__main__":
    main()
