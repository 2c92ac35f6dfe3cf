#!/usr/bin/python3
"""Fixtures of the graphics-state, pattern, shading and function rules, and the facts a
converted output shows through qpdf --json.

    pdfdoccopier_gstate_fixtures.py FOLDER        writes FOLDER/gstate.pdf and
                                                  FOLDER/unpaintable.pdf (pikepdf)
    pdfdoccopier_gstate_fixtures.py --facts FILE  prints key=value lines read with qpdf --json
    pdfdoccopier_gstate_fixtures.py --painted FILE
                                                  prints the names of page 1's Shading and
                                                  Pattern resources and its decoded content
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
    make_unpaintable(folder)


def make_unpaintable(folder):
    """One page over an sRGB intent painting a good axial shading and a good shading
    pattern, shadings that no reader can paint (a function of the wrong shape, none, a
    broken stitching, an unknown space or type), an unknown pattern type and a shading
    pattern over a bad shading, then a green square."""
    import pikepdf
    from pikepdf import Array, Dictionary, Name, Stream

    pdf = pikepdf.new()
    pdf.add_blank_page(page_size=(200, 200))
    page = pdf.pages[0]
    with open("/usr/share/color/icc/sRGB.icc", "rb") as f:
        profile = pdf.make_stream(f.read(), N=3)
    pdf.Root.OutputIntents = Array([Dictionary(Type=Name.OutputIntent, S=Name.GTS_PDFA1,
                                               OutputConditionIdentifier=pikepdf.String("sRGB"),
                                               DestOutputProfile=profile)])

    def exponential(n_out, n_in=1):
        return pdf.make_indirect(Dictionary(FunctionType=2, Domain=Array([0, 1] * n_in), C0=Array([0] * n_out),
                                            C1=Array([1] * n_out), N=1))

    def axial(function, space=Name.DeviceRGB, kind=2, coords=(0, 0, 100, 0)):
        d = Dictionary(ShadingType=kind, ColorSpace=space, Coords=Array(list(coords)))
        if function is not None:
            d.Function = function
        return pdf.make_indirect(d)

    mesh = Stream(pdf, b"")
    mesh.ShadingType = 4
    mesh.ColorSpace = Name.DeviceRGB
    mesh.BitsPerCoordinate = 8
    mesh.BitsPerComponent = 8
    mesh.BitsPerFlag = 8
    mesh.Decode = Array([0, 1, 0, 1, 0, 1])
    mesh.Function = exponential(3, 2)
    good = axial(Dictionary(FunctionType=2, Domain=[0, 1], C0=[1, 0, 0], C1=[0, 0, 1], N=1))
    shadings = Dictionary(
        Good=good,
        B1=pdf.make_indirect(Dictionary(ShadingType=1, ColorSpace=Name.DeviceGray, Function=exponential(1))),
        B2=axial(None),
        B3=axial(exponential(1)),
        B4=axial(pdf.make_indirect(Dictionary(FunctionType=3, Domain=Array([0, 1]),
                                              Functions=Array([exponential(3), exponential(3, 2)]),
                                              Bounds=Array([0.5]), Encode=Array([0, 1, 0, 1])))),
        B5=pdf.make_indirect(mesh),
        B6=axial(exponential(3), Name.Foo),
        B7=axial(exponential(3), kind=8))
    patterns = Dictionary(
        PGood=pdf.make_indirect(Dictionary(PatternType=2, Shading=good)),
        PBad3=pdf.make_indirect(Dictionary(PatternType=3)),
        PBadSh=pdf.make_indirect(Dictionary(PatternType=2, Shading=shadings.B3)))
    page.Resources = Dictionary(Shading=shadings, Pattern=patterns)
    page.Contents = pdf.make_stream(
        b"q 0 0 100 100 re W n /Good sh Q\n"
        b"q 100 0 100 100 re W n /B1 sh /B2 sh /B3 sh /B4 sh /B5 sh /B6 sh /B7 sh Q\n"
        b"/Pattern cs /PGood scn 0 100 100 100 re f\n"
        b"/PBad3 scn 100 100 50 100 re f\n"
        b"/PBadSh scn 150 100 50 100 re f\n"
        b"0 1 0 rg 90 90 20 20 re f\n")
    pdf.save(folder + "/unpaintable.pdf")


def painted(path):
    import pikepdf

    with pikepdf.open(path) as pdf:
        page = pdf.pages[0]
        resources = page.obj.get("/Resources", pikepdf.Dictionary())
        for category in ("Shading", "Pattern"):
            names = sorted(str(k)[1:] for k in resources.get("/" + category, pikepdf.Dictionary()).keys())
            print("%s=%s" % (category, ",".join(names)))
        content = page.obj.Contents
        data = b"".join(c.read_bytes() for c in content) if isinstance(content, pikepdf.Array) else \
            content.read_bytes()
        print("Content=" + " ".join(data.decode("latin-1").split()))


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
    elif sys.argv[1] == "--painted":
        painted(sys.argv[2])
    else:
        make(sys.argv[1])
