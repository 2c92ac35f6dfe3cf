#!/usr/bin/env python3
"""The colour-space peer of the document-layer tests.

make OUT.pdf
    Writes, with pikepdf, one page whose /ColorSpace resources hold every family: the
    device names, CalGray, CalRGB, Lab, ICC-based spaces over good, garbage and truncated
    profiles (with and without Alternate), Indexed over a string and a stream table and
    over a broken ICC base, Separation over type 2 and type 4 tint transforms and damaged
    ones (more than 32 outputs, 7 bits per sample, an unknown type), DeviceN with Colorants and over a broken ICC alternate, NChannel
    with Process and Colorants and a broken ICC alternate, and a Pattern space.

describe FILE.pdf
    Reads FILE.pdf with "qpdf --json" only and prints, one line per /ColorSpace resource
    of page 1 ("Name=description", sorted by name), the colour space as the format-neutral
    side sees it once completed: an ICC-based space whose profile does not load is its
    alternate, a Separation, DeviceN or NChannel space whose tint transform is
    damaged is none, the alternates of NChannel spaces and the bases of Indexed spaces
    are completed in turn, those of Separation and DeviceN spaces are not. The test
    prints its getters' answers in the same form.
"""
import base64
import io
import json
import subprocess
import sys
import zlib

ICC = "/usr/share/color/icc/"
SRGB = ICC + "sRGB.icc"
CMYK = ICC + "ghostscript/default_cmyk.icc"


def fmt(v):
    return "%g" % float(v)


def nums(vs):
    return ",".join(fmt(v) for v in vs)


# ---------------------------------------------------------------------------------------
# make


def make(path):
    import pikepdf
    from pikepdf import Array, Dictionary, Name

    pdf = pikepdf.new()
    pdf.add_blank_page(page_size=(200, 200))

    def ind(obj):
        return pdf.make_indirect(obj)

    def stream(data, **entries):
        s = pikepdf.Stream(pdf, data)
        for k, v in entries.items():
            s[Name("/" + k)] = v
        return ind(s)

    def fn2(c0, c1, n=1):
        return ind(Dictionary(FunctionType=2, Domain=Array([0, 1]), C0=Array(c0), C1=Array(c1), N=n))

    def fn4(program, inputs, outputs):
        return stream(program.encode(), FunctionType=4, Domain=Array([0, 1] * inputs),
                      Range=Array([0, 1] * outputs))

    srgb = open(SRGB, "rb").read()
    cmyk = open(CMYK, "rb").read()
    good_rgb = stream(srgb, N=3, Alternate=Name.DeviceRGB)
    good_cmyk = stream(zlib.compress(cmyk), N=4, Filter=Name.FlateDecode)
    garbage = stream(b"this is no ICC profile at all" * 8, N=3, Alternate=Name.DeviceRGB)
    truncated = stream(srgb[:200], N=4)
    spot = ind(Array([Name.Separation, Name.Spot, Name.DeviceCMYK, fn2([0, 0, 0, 0], [0.1, 0.8, 0, 0.2])]))
    table = stream(zlib.compress(bytes(range(256)) * 3), Filter=Name.FlateDecode)

    spaces = {
        "G": Name.DeviceGray,
        "RGB": Name.DeviceRGB,
        "CMYK": Name.DeviceCMYK,
        "CalG": Array([Name.CalGray, Dictionary(WhitePoint=Array([0.9505, 1, 1.089]),
                                                 BlackPoint=Array([0.01, 0.02, 0.03]), Gamma=1.8)]),
        "CalGd": Array([Name.CalGray, Dictionary(WhitePoint=Array([0.9642, 1, 0.8249]))]),
        "CalR": ind(Array([Name.CalRGB, Dictionary(
            WhitePoint=Array([0.9505, 1, 1.089]), BlackPoint=Array([0, 0, 0.05]), Gamma=Array([1.8, 2.0, 2.2]),
            Matrix=Array([0.4124, 0.2126, 0.0193, 0.3576, 0.7152, 0.1192, 0.1805, 0.0722, 0.9505]))])),
        "LabR": Array([Name.Lab, Dictionary(WhitePoint=Array([0.9505, 1, 1.089]), Range=Array([-50, 60, -70, 80]))]),
        "Labd": Array([Name.Lab, Dictionary(WhitePoint=Array([0.9642, 1, 0.8249]))]),
        "IccRGB": Array([Name.ICCBased, good_rgb]),
        "IccCMYK": ind(Array([Name.ICCBased, good_cmyk])),
        "IccGarbage": Array([Name.ICCBased, garbage]),
        "IccTrunc": Array([Name.ICCBased, truncated]),
        "Idx": Array([Name.Indexed, Name.DeviceRGB, 3, pikepdf.String(bytes([0, 0, 0, 255, 0, 0, 0, 255, 0,
                                                                              0, 0, 255]))]),
        "IdxStream": Array([Name.Indexed, Name.DeviceRGB, 255, table]),
        "IdxIcc": Array([Name.Indexed, Array([Name.ICCBased, garbage]), 1,
                         pikepdf.String(bytes([255, 128, 0, 0, 128, 255]))]),
        "IdxSpot": Array([Name.Indexed, spot, 1, pikepdf.String(bytes([0, 255]))]),
        "Sep": spot,
            "SepPs": Array([Name.Separation, Name.Gold, Name.DeviceRGB, fn4("{ dup 0.8 mul exch 0.5 mul }", 1, 3)]),
        "SepBad": Array([Name.Separation, Name.Bad, Name.DeviceRGB, fn4("{ dup dup }", 1, 33)]),
        "DevN": Array([Name.DeviceN, Array([Name.Orange, Name.Spot]), Name.DeviceCMYK, fn4("{ 0 0 }", 2, 4),
                       Dictionary(Colorants=Dictionary(Spot=spot))]),
        "DevNSpots": Array([Name.DeviceN, Array([Name.Bad, Name.Spot, Name.Gold]), Name.DeviceCMYK,
                            fn4("{ pop 0 0 }", 3, 4),
                            Dictionary(Colorants=Dictionary(
                                Bad=Array([Name.Separation, Name.Bad, Name.DeviceRGB,
                                           Dictionary(FunctionType=5, Domain=Array([0, 1]))]),
                                Spot=spot, Gold=Name.DeviceRGB))]),
        "DevNIcc": Array([Name.DeviceN, Array([Name.A, Name.B, Name.C]), Array([Name.ICCBased, garbage]),
                          fn4("{ }", 3, 3)]),
        "DevNBad": Array([Name.DeviceN, Array([Name.A, Name.B]), Name.DeviceCMYK,
                          stream(bytes(16), FunctionType=0, Domain=Array([0, 1, 0, 1]),
                                 Range=Array([0, 1] * 4), Size=Array([2, 2]), BitsPerSample=7)]),
        "NCh": ind(Array([Name.DeviceN, Array([Name.Cyan, Name.Spot]), Name.DeviceCMYK, fn4("{ 0 0 }", 2, 4),
                          Dictionary(Subtype=Name.NChannel,
                                     Process=Dictionary(ColorSpace=Name.DeviceCMYK,
                                                        Components=Array([Name.Cyan, Name.Magenta, Name.Yellow,
                                                                          Name.Black])),
                                     Colorants=Dictionary(Spot=spot))])),
        "NChIcc": Array([Name.DeviceN, Array([Name.Red, Name.Blue]), Array([Name.ICCBased, garbage]),
                         fn4("{ 0 exch }", 2, 3),
                         Dictionary(Subtype=Name.NChannel,
                                    Process=Dictionary(ColorSpace=Name.DeviceRGB,
                                                       Components=Array([Name.Red, Name.Green, Name.Blue])))]),
        "Pat": Array([Name.Pattern, Name.DeviceRGB]),
    }
    page = pdf.pages[0]
    page.Resources = Dictionary(ColorSpace=Dictionary({"/" + k: v for k, v in spaces.items()}))
    page.Contents = stream(b"/RGB cs 1 0 0 sc 0 0 10 10 re f\n")
    pdf.save(path)


# ---------------------------------------------------------------------------------------
# describe


class Graph:
    def __init__(self, path):
        out = subprocess.run(["qpdf", "--json=2", "--json-key=qpdf", "--json-key=pages",
                              "--json-stream-data=inline", "--decode-level=generalized", path],
                             check=True, capture_output=True).stdout
        data = json.loads(out)
        self.objects = data["qpdf"][1]
        self.pages = data["pages"]

    def resolve(self, v, depth=0):
        while isinstance(v, str) and v.endswith(" R") and depth < 64:
            entry = self.objects.get("obj:" + v, {})
            v = entry.get("value", entry.get("stream"))
            depth += 1
        return v

    def stream_dict(self, v):
        v = self.resolve(v)
        return v.get("dict", {}) if isinstance(v, dict) and "dict" in v else None

    def stream_data(self, v):
        v = self.resolve(v)
        if isinstance(v, dict) and "data" in v:
            return base64.b64decode(v["data"])
        return None


def name(v):
    return v[1:] if isinstance(v, str) and v.startswith("/") else None


def string_bytes(v):
    if isinstance(v, str) and v.startswith("b:"):
        return bytes.fromhex(v[2:])
    if isinstance(v, str) and v.startswith("u:"):
        return v[2:].encode("latin-1")
    return None


def adler(data):
    return "%d:%08x" % (len(data), zlib.adler32(data) & 0xFFFFFFFF)


def profile_class(data):
    """The data colour space of a profile that lcms loads, else None."""
    try:
        from PIL import ImageCms
        ImageCms.ImageCmsProfile(io.BytesIO(data))
    except Exception:
        return None
    return data[16:20].decode("latin-1").strip()


class Describer:
    DEVICE = {"DeviceGray": 1, "G": 1, "DeviceRGB": 3, "RGB": 3, "DeviceCMYK": 4, "CMYK": 4}

    def __init__(self, graph):
        self.g = graph

    def function_kind(self, v):
        """The wrapper kind of a function object, None when it cannot be made."""
        v = self.g.resolve(v)
        if isinstance(v, list):
            kinds = [self.function_kind(e) for e in v]
            return None if not kinds or None in kinds else "FA"
        d = v.get("dict") if isinstance(v, dict) and "dict" in v else v
        if not isinstance(d, dict):
            return None
        t = d.get("/FunctionType")
        if t == 4:
            # A calculator program is taken as it stands; a function of more than 32
            # outputs is refused.
            return "F4" if len(self.g.resolve(d.get("/Range", []))) <= 64 else None
        if t == 0 and d.get("/BitsPerSample") not in (1, 2, 4, 8, 12, 16, 24, 32):
            return None
        return {0: "F0", 2: "F2", 3: "F3"}.get(t)

    def components(self, v):
        v = self.g.resolve(v)
        n = name(v)
        if n:
            return self.DEVICE.get(n, 0)
        fam = name(self.g.resolve(v[0]))
        if fam in ("CalRGB", "Lab"):
            return 3
        if fam in ("CalGray", "Indexed", "Separation"):
            return 1
        if fam == "DeviceN":
            return len(self.g.resolve(v[1]))
        if fam == "ICCBased":
            return self.icc(v)[0]
        return 0

    def icc(self, v):
        """(components, profile class or None, alternate object or None)."""
        s = v[1]
        d = self.g.stream_dict(s) or {}
        data = self.g.stream_data(s) or b""
        n = d.get("/N", 0)
        alt = d.get("/Alternate")
        cls = profile_class(data)
        if cls:
            n = {"GRAY": 1, "RGB": 3, "CMYK": 4, "Lab": 3}.get(cls, n)
        if alt is not None and (cls is None or self.components(alt) == n):
            return n, cls, alt
        return n, cls, {1: "/DeviceGray", 3: "/DeviceRGB", 4: "/DeviceCMYK"}.get(n)

    def cie(self, d):
        d = self.g.resolve(d)
        w = d.get("/WhitePoint", [1, 1, 1])
        b = d.get("/BlackPoint", [0, 0, 0])
        return "w=" + nums(self.g.resolve(w)) + ";b=" + nums(self.g.resolve(b))

    def separation(self, v, completed):
        tint = self.function_kind(v[3]) if completed else None
        return "Separation(%s;alt=%s;tint=%s)" % (name(self.g.resolve(v[1])), self.plain(v[2]), tint or "none")

    def plain(self, v):
        """A space as it stands, not completed (the alternates of tint spaces)."""
        return self.describe(v, completed=False)

    def describe(self, v, completed=True, depth=0):
        if depth > 32 or v is None:
            return "none"
        v = self.g.resolve(v)
        n = name(v)
        if n:
            if n in self.DEVICE:
                return {1: "DeviceGray", 3: "DeviceRGB", 4: "DeviceCMYK"}[self.DEVICE[n]]
            return "Pattern" if n == "Pattern" else "none"
        fam = name(self.g.resolve(v[0]))
        if fam == "CalGray":
            d = self.g.resolve(v[1])
            return "CalGray(%s;g=%s)" % (self.cie(d), fmt(d.get("/Gamma", 1)))
        if fam == "CalRGB":
            d = self.g.resolve(v[1])
            return "CalRGB(%s;g=%s;m=%s)" % (self.cie(d), nums(self.g.resolve(d.get("/Gamma", [1, 1, 1]))),
                                             nums(self.g.resolve(d.get("/Matrix", [1, 0, 0, 0, 1, 0, 0, 0, 1]))))
        if fam == "Lab":
            d = self.g.resolve(v[1])
            r = self.g.resolve(d.get("/Range", [-100, 100, -100, 100]))
            return "Lab(%s;r=%s)" % (self.cie(d), nums([0, 100] + r))
        if fam == "ICCBased":
            comps, cls, alt = self.icc(v)
            if completed and cls is None:
                return self.describe(alt, True, depth + 1)
            return "ICCBased(n=%d;p=%s;alt=%s)" % (comps, cls or "none", self.describe(alt, completed, depth + 1))
        if fam == "Indexed":
            base = self.describe(v[1], completed, depth + 1)
            lookup = self.g.resolve(v[3])
            data = string_bytes(lookup)
            if data is None:
                data = self.g.stream_data(v[3]) or b""
            size = (int(v[2]) + 1) * self.components(v[1]) if base != "none" else 0
            data = (data + bytes(size))[:size]
            return "Indexed(base=%s;lk=%s)" % (base, adler(data))
        if fam == "Pattern":
            return "Pattern"
        if fam == "Separation":
            if completed and self.function_kind(v[3]) is None:
                return "none"
            return self.separation(v, completed)
        if fam == "DeviceN":
            tint = self.function_kind(v[3])
            if completed and tint is None:
                return "none"
            names = [name(self.g.resolve(x)) for x in self.g.resolve(v[1])]
            attrs = self.g.resolve(v[4]) if len(v) > 4 else {}
            nchannel = name(self.g.resolve(attrs.get("/Subtype"))) == "NChannel"
            alt = self.describe(v[2], completed and nchannel, depth + 1)
            out = "DeviceN(names=%s;alt=%s;tint=%s" % (",".join(names), alt, tint if completed else "none")
            if nchannel:
                process = self.g.resolve(attrs.get("/Process", {}))
                out += ";proc=%s;pn=%s" % (self.plain(process.get("/ColorSpace")),
                                           ",".join(name(self.g.resolve(x)) for x in
                                                    self.g.resolve(process.get("/Components", []))))
            spots = []
            for key, spot in sorted(self.g.resolve(attrs.get("/Colorants", {})).items()):
                sv = self.g.resolve(spot)
                if isinstance(sv, list) and name(self.g.resolve(sv[0])) == "Separation":
                    if not completed or self.function_kind(sv[3]) is not None:
                        spots.append(key[1:] + ":" + self.separation(sv, completed))
            return out + ";spots=[" + ",".join(spots) + "])"
        return "none"


def describe(path):
    g = Graph(path)
    page = g.resolve(g.pages[0]["object"])
    resources = g.resolve(page.get("/Resources", {}))
    spaces = g.resolve(resources.get("/ColorSpace", {}))
    d = Describer(g)
    for key in sorted(spaces):
        print("%s=%s" % (key[1:], d.describe(spaces[key])))


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "make":
        make(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "describe":
        describe(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "object":
        g = Graph(sys.argv[2])
        entry = g.objects.get("obj:%s 0 R" % sys.argv[3], {})
        value = entry["stream"]["dict"] if "stream" in entry else entry.get("value")
        print(json.dumps(value, sort_keys=True, separators=(",", ":")))
    else:
        sys.exit(__doc__)
