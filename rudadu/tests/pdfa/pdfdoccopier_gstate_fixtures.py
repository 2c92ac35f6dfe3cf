#!/usr/bin/python3
"""Fixtures of the graphics-state, pattern, shading and function rules, and the facts a
converted output shows through qpdf --json.

    pdfdoccopier_gstate_fixtures.py FOLDER        writes FOLDER/gstate.pdf (pikepdf)
    pdfdoccopier_gstate_fixtures.py --facts FILE  prints key=value lines read with qpdf --json
"""
import json
import subprocess
import sys


def make(folder):
    import pikepdf
    from pikepdf import Array, Dictionary, Name

    pdf = pikepdf.new()
    pdf.add_blank_page(page_size=(200, 200))
    page = pdf.pages[0]

    def exponential(c0, c1):
        return Dictionary(FunctionType=2, Domain=[0, 1], C0=c0, C1=c1, N=1)

    transfer = pdf.make_indirect(Dictionary(FunctionType=2, Domain=[0, 1], C0=[0], C1=[1], N=2))
    group_form = pdf.make_stream(b"0 0 10 10 re f", Type=Name.XObject, Subtype=Name.Form, BBox=[0, 0, 10, 10],
                                 Group=Dictionary(S=Name.Transparency, CS=Name.DeviceGray))
    gs1 = Dictionary(Type=Name.ExtGState, LW=2, BM=Name.Multiply, CA=0.5, ca=0.999, TR=transfer,
                     HT=Name.Default, OPM=1, BG2=Name.Default)
    gs2 = Dictionary(Type=Name.ExtGState, BM=Array([Name.Screen, Name.Compatible]),
                     SMask=Dictionary(Type=Name.Mask, S=Name.Alpha, G=group_form))
    pattern = pdf.make_stream(b"0 0 1 rg 0 0 10 10 re f", Type=Name.Pattern, PatternType=1, PaintType=1,
                              TilingType=1, BBox=[0, 0, 40000, 100], XStep=50, YStep=50,
                              Resources=Dictionary())
    rgb = pdf.make_indirect(Name.DeviceRGB)
    shading = Dictionary(ShadingType=2, ColorSpace=rgb, Coords=[0, 0, 200, 0], Extend=[True, True],
                         Function=Dictionary(FunctionType=3, Domain=[0, 1],
                                             Functions=[exponential([1, 0, 0], [0, 1, 0]),
                                                        exponential([0, 1, 0], [0, 0, 1]),
                                                        exponential([0, 0, 1], [1, 0, 0])],
                                             Bounds=[0.4], Encode=[0, 1, 0, 1, 0, 1]))
    page.Resources = Dictionary(ExtGState=Dictionary(GS1=gs1, GS2=gs2),
                                Pattern=Dictionary(P1=pattern),
                                Shading=Dictionary(Sh=pdf.make_indirect(shading)))
    page.Contents = pdf.make_stream(b"q /GS1 gs /GS2 gs /Pattern cs /P1 scn 0 0 100 100 re f Q "
                                    b"q 0 100 200 100 re W n /Sh sh Q")
    pdf.save(folder + "/gstate.pdf")


def facts(path):
    out = subprocess.run(["qpdf", "--json=2", "--json-key=qpdf", path], capture_output=True, check=True).stdout
    objects = json.loads(out)["qpdf"][1]

    def value(v):
        # Follows references; a stream is its dictionary.
        seen = set()
        while isinstance(v, str) and v.endswith(" R") and v not in seen:
            seen.add(v)
            o = objects.get("obj:" + v, {})
            v = o["stream"]["dict"] if "stream" in o else o.get("value")
        return v

    def show(v):
        v = value(v)
        if isinstance(v, dict):
            return "dict"
        if isinstance(v, list):
            return "[" + ",".join(show(x) for x in v) + "]"
        if isinstance(v, float):
            return "%g" % v
        return str(v)

    def numbers(v):
        return ",".join("%g" % float(value(x)) for x in value(v))

    trailer = objects["trailer"]["value"]
    page = value(value(value(trailer["/Root"])["/Pages"])["/Kids"][0])
    resources = value(page["/Resources"])
    states = value(resources["/ExtGState"])
    for name in ("GS1", "GS2"):
        state = value(states["/" + name])
        print("%s=%s" % (name, ",".join("%s=%s" % (k, show(state[k])) for k in sorted(state))))
    pattern = value(value(resources["/Pattern"])["/P1"])
    print("P1.BBox=" + numbers(pattern["/BBox"]))
    print("P1.Resources=" + show(pattern.get("/Resources")))
    shading = value(value(resources["/Shading"])["/Sh"])
    space = shading["/ColorSpace"]
    if isinstance(space, str) and space.endswith(" R"):
        # A reference: to the array of a substitute, never to a name object.
        target = value(space)
        space = "ref:" + (target[0] if isinstance(target, list) else "name")
    print("Sh.ColorSpace=" + str(space))
    function = value(shading["/Function"])
    print("Sh.Function.Bounds=" + numbers(function["/Bounds"]))
    print("Sh.Function.Functions=%d" % len(value(function["/Functions"])))


if __name__ == "__main__":
    if sys.argv[1] == "--facts":
        facts(sys.argv[2])
    else:
        make(sys.argv[1])
