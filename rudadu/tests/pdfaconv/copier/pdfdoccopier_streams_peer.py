#!/usr/bin/python3
"""Fixtures and facts for the converter's stream-data tests.

  pdfdoccopier_streams_peer.py fixtures DIR   writes the input documents into DIR
  pdfdoccopier_streams_peer.py facts FILE      prints key=value facts about page 1's
                                               XObjects (qpdf --json for the sizes,
                                               pikepdf and PIL for data and samples)

Each input has one page that draws its XObjects by name; the image names tell the case.
"""
import io
import json
import subprocess
import sys
import zlib

import pikepdf
from PIL import Image


def lzw_encode(data):
    """LZW as PDF's LZWDecode (EarlyChange 1) reads it."""
    out_bits = []
    table = {bytes([i]): i for i in range(256)}
    next_code, width = 258, 9
    out_bits.append((256, width))
    w = b""
    for byte in data:
        wc = w + bytes([byte])
        if wc in table:
            w = wc
            continue
        out_bits.append((table[w], width))
        table[wc] = next_code
        next_code += 1
        if next_code + 1 > (1 << width) - 1 + 1 and width < 12:
            width += 1
        if next_code >= 4094:
            out_bits.append((256, width))
            table = {bytes([i]): i for i in range(256)}
            next_code, width = 258, 9
        w = bytes([byte])
    if w:
        out_bits.append((table[w], width))
    out_bits.append((257, width))
    acc, nacc, out = 0, 0, bytearray()
    for code, n in out_bits:
        acc = (acc << n) | code
        nacc += n
        while nacc >= 8:
            nacc -= 8
            out.append((acc >> nacc) & 0xFF)
    if nacc:
        out.append((acc << (8 - nacc)) & 0xFF)
    return bytes(out)


def rgb_samples(w, h):
    return bytes((x * 255 // max(w - 1, 1), y * 255 // max(h - 1, 1), 128) [c] for y in range(h) for x in range(w) for c in range(3))


def page_with(pdf, xobjects, extra_content=b"", ext_gstate=None):
    names = sorted(xobjects)
    content = b""
    for i, name in enumerate(names):
        x = 10 + (i % 4) * 45
        y = 10 + (i // 4) * 45
        gs = b""
        if ext_gstate and name in ext_gstate:
            gs = b"/" + ext_gstate[name].encode() + b" gs "
        content += b"q " + gs + b"40 0 0 40 %d %d cm /%s Do Q\n" % (x, y, name.encode())
    content += extra_content
    resources = pikepdf.Dictionary(XObject=pikepdf.Dictionary({"/" + n: xobjects[n] for n in names}))
    if ext_gstate:
        states = {}
        for n, g in ext_gstate.items():
            states["/" + g] = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.ExtGState,
                                                                   TR=pdf_transfer(pdf, g)))
        resources.ExtGState = pikepdf.Dictionary(states)
    page = pikepdf.Dictionary(Type=pikepdf.Name.Page, MediaBox=[0, 0, 200, 200], Resources=resources,
                              Contents=pdf.make_stream(content))
    pdf.pages.append(pikepdf.Page(page))


def pdf_transfer(pdf, name):
    invert = pikepdf.Dictionary(FunctionType=2, Domain=[0, 1], C0=[1], C1=[0], N=1)
    if name == "TR4":
        return pikepdf.Array([invert, invert, invert, invert])
    if name == "TRI":
        return pikepdf.Name.Identity
    return invert


def image(pdf, data, w, h, cs, bpc=8, filt=None, parms=None, **extra):
    s = pikepdf.Stream(pdf, data)
    s.Type = pikepdf.Name.XObject
    s.Subtype = pikepdf.Name.Image
    s.Width = w
    s.Height = h
    s.ColorSpace = cs
    s.BitsPerComponent = bpc
    if filt is not None:
        s.Filter = filt
    if parms is not None:
        s.DecodeParms = parms
    for k, v in extra.items():
        s["/" + k] = v
    return pdf.make_indirect(s)


def jpeg(w, h, mode="RGB"):
    img = Image.frombytes("RGB", (w, h), rgb_samples(w, h)).convert(mode)
    buf = io.BytesIO()
    img.save(buf, "JPEG", quality=90)
    return buf.getvalue()


def jpx(w, h, mode="RGB"):
    img = Image.frombytes("RGB", (w, h), rgb_samples(w, h)).convert(mode)
    buf = io.BytesIO()
    img.save(buf, "JPEG2000", irreversible=False)
    return buf.getvalue()


def fixtures(folder):
    # Filters.
    pdf = pikepdf.new()
    raw = rgb_samples(8, 8)
    xo = {
        "Lzw": image(pdf, lzw_encode(raw), 8, 8, pikepdf.Name.DeviceRGB, filt=pikepdf.Name.LZWDecode),
        "A85Lzw": image(pdf, _a85(lzw_encode(raw)), 8, 8, pikepdf.Name.DeviceRGB,
                        filt=pikepdf.Array([pikepdf.Name.ASCII85Decode, pikepdf.Name.LZWDecode])),
        "JpxRgb": image(pdf, jpx(16, 16), 16, 16, pikepdf.Name.DeviceRGB, filt=pikepdf.Name.JPXDecode),
        "Flate": image(pdf, zlib.compress(raw), 8, 8, pikepdf.Name.DeviceRGB, filt=pikepdf.Name.FlateDecode),
        "FaultyFl": image(pdf, zlib.compress(raw), 8, 8, pikepdf.Name.DeviceRGB, filt=pikepdf.Name.Fl),
    }
    page_with(pdf, xo)
    save(pdf, folder + "/filters.pdf")

    # The same with operands beyond 32767 and saves nested 40 deep.
    pdf = pikepdf.new()
    xo = {
        "Lzw": image(pdf, lzw_encode(raw), 8, 8, pikepdf.Name.DeviceRGB, filt=pikepdf.Name.LZWDecode),
        "JpxRgb": image(pdf, jpx(16, 16), 16, 16, pikepdf.Name.DeviceRGB, filt=pikepdf.Name.JPXDecode),
    }
    deep = b"q " * 40 + b"0 0 10 10 re f " + b"Q " * 40
    page_with(pdf, xo, extra_content=b"40000 0 m 10 10 l S 1 0 0 1 40000 0 cm " + deep)
    save(pdf, folder + "/limits.pdf")

    # Dimensions: a JPEG of 100 x 50 whose dictionary says 100 x 100; an image without
    # usable size whose data tells nothing; a huge claim that cannot be padded to.
    pdf = pikepdf.new()
    xo = {
        "Short": image(pdf, jpeg(100, 50), 100, 100, pikepdf.Name.DeviceRGB, filt=pikepdf.Name.DCTDecode),
        "Empty": image(pdf, zlib.compress(b"\x00" * 10), 0, 0, pikepdf.Name.DeviceRGB, filt=pikepdf.Name.FlateDecode),
        "Huge": image(pdf, zlib.compress(b"\x00" * 30), 1000000, 1000000, pikepdf.Name.DeviceRGB,
                      filt=pikepdf.Name.FlateDecode),
    }
    page_with(pdf, xo)
    save(pdf, folder + "/dimensions.pdf")

    # Transfer functions.
    pdf = pikepdf.new()
    xo = {
        "Tr4": image(pdf, zlib.compress(raw), 8, 8, pikepdf.Name.DeviceRGB, filt=pikepdf.Name.FlateDecode,
                     Decode=pikepdf.Array([0, 1, 0, 1, 0, 1])),
        "TrId": image(pdf, zlib.compress(raw), 8, 8, pikepdf.Name.DeviceRGB, filt=pikepdf.Name.FlateDecode),
        "Tr1bit": image(pdf, zlib.compress(bytes([0xF0] * 8)), 8, 8, pikepdf.Name.DeviceGray, bpc=1,
                        filt=pikepdf.Name.FlateDecode),
    }
    page_with(pdf, xo, ext_gstate={"Tr4": "TR4", "TrId": "TRI", "Tr1bit": "TR1"})
    save(pdf, folder + "/transfer.pdf")

    # Matte: colours pre-blended with gray under a half-opaque mask.
    pdf = pikepdf.new()
    alpha = bytes([128] * 64)
    colour = bytes(int(0.5 * 255 + (v - 0.5 * 255) * 128 / 255) for v in [200, 100, 50] * 64)
    mask = image(pdf, zlib.compress(alpha), 8, 8, pikepdf.Name.DeviceGray, filt=pikepdf.Name.FlateDecode,
                 Matte=pikepdf.Array([0.5, 0.5, 0.5]))
    xo = {"Matted": image(pdf, zlib.compress(colour), 8, 8, pikepdf.Name.DeviceRGB, filt=pikepdf.Name.FlateDecode,
                          SMask=mask)}
    page_with(pdf, xo)
    save(pdf, folder + "/matte.pdf")

    # Forms: one without Resources (inherits the page's), one empty without BBox.
    pdf = pikepdf.new()
    inherit = pikepdf.Stream(pdf, b"/F1 gs 0 0 10 10 re f")
    inherit.Type = pikepdf.Name.XObject
    inherit.Subtype = pikepdf.Name.Form
    inherit.BBox = [0, 0, 10, 10]
    empty = pikepdf.Stream(pdf, b"")
    empty.Type = pikepdf.Name.XObject
    empty.Subtype = pikepdf.Name.Form
    xo = {"Inherit": pdf.make_indirect(inherit), "EmptyForm": pdf.make_indirect(empty)}
    page_with(pdf, xo)
    page = pdf.pages[0]
    page.Resources.ExtGState = pikepdf.Dictionary(F1=pikepdf.Dictionary(Type=pikepdf.Name.ExtGState, LW=2),
                                                  Unused=pikepdf.Dictionary(Type=pikepdf.Name.ExtGState, LW=3))
    save(pdf, folder + "/forms.pdf")
    mends(folder)


def mends(folder):
    raw = rgb_samples(8, 8)
    # JPEG 2000 whose dictionary leaves colour space and depth to the data, RGB and gray.
    pdf = pikepdf.new()
    xo = {}
    for name, mode in (("JpxBare", "RGB"), ("JpxBareGray", "L")):
        s = pikepdf.Stream(pdf, jpx(16, 16, mode))
        s.Type = pikepdf.Name.XObject
        s.Subtype = pikepdf.Name.Image
        s.Width = 16
        s.Height = 16
        s.Filter = pikepdf.Name.JPXDecode
        xo[name] = pdf.make_indirect(s)
    # 16-bit gray: no JPEG, so Flate with the data's depth.
    deep = Image.new("I;16", (16, 16))
    deep.putdata([(x * 4000 + y * 100) % 65536 for y in range(16) for x in range(16)])
    buf = io.BytesIO()
    deep.save(buf, "JPEG2000", irreversible=False)
    s = pikepdf.Stream(pdf, buf.getvalue())
    s.Type = pikepdf.Name.XObject
    s.Subtype = pikepdf.Name.Image
    s.Width = 16
    s.Height = 16
    s.Filter = pikepdf.Name.JPXDecode
    xo["JpxBare16"] = pdf.make_indirect(s)
    page_with(pdf, xo)
    save(pdf, folder + "/jpxbare.pdf")

    # Soft masks with Matte that cannot be undone: two values for three components, and a
    # one-bit mask.
    pdf = pikepdf.new()
    colour = bytes(int(0.5 * 255 + (v - 0.5 * 255) * 128 / 255) for v in [200, 100, 50] * 64)
    short = image(pdf, zlib.compress(bytes([128] * 64)), 8, 8, pikepdf.Name.DeviceGray, filt=pikepdf.Name.FlateDecode,
                  Matte=pikepdf.Array([0.5, 0.5]))
    onebit = image(pdf, zlib.compress(bytes([0xAA] * 8)), 8, 8, pikepdf.Name.DeviceGray, bpc=1,
                   filt=pikepdf.Name.FlateDecode, Matte=pikepdf.Array([0.5, 0.5, 0.5]))
    xo = {"MatteShort": image(pdf, zlib.compress(colour), 8, 8, pikepdf.Name.DeviceRGB, filt=pikepdf.Name.FlateDecode,
                              SMask=short),
          "MatteOneBit": image(pdf, zlib.compress(colour), 8, 8, pikepdf.Name.DeviceRGB,
                               filt=pikepdf.Name.FlateDecode, SMask=onebit)}
    page_with(pdf, xo)
    save(pdf, folder + "/mattelen.pdf")

    # Image masks that claim 8 bits: LZW data (re-encoded) and Flate data flagged faulty.
    pdf = pikepdf.new()
    bits = bytes([0xF0, 0x0F] * 4)
    xo = {"MaskLzw": image(pdf, lzw_encode(bits), 8, 8, pikepdf.Name.DeviceGray, filt=pikepdf.Name.LZWDecode,
                           ImageMask=True),
          "MaskShort": image(pdf, zlib.compress(bits[:5]), 8, 8, pikepdf.Name.DeviceGray,
                             filt=pikepdf.Name.FlateDecode, ImageMask=True)}
    page_with(pdf, xo)
    save(pdf, folder + "/maskbits.pdf")


def save(pdf, path):
    # Streams as written here: qpdf would otherwise recode LZW as Flate.
    pdf.save(path, compress_streams=False, stream_decode_level=pikepdf.StreamDecodeLevel.none)


def _a85(data):
    import base64
    return base64.a85encode(data) + b"~>"


def facts(path):
    pdf = pikepdf.open(path)
    page = pdf.pages[0]
    xobjects = page.Resources.get("/XObject", pikepdf.Dictionary())
    qj = json.loads(subprocess.run(["qpdf", "--json=1", "--json-key=objects", path], capture_output=True,
                                   check=False).stdout or b"{}")
    objects = qj.get("objects", {})
    if "qpdf" in qj and len(qj["qpdf"]) > 1:
        objects = qj["qpdf"][1]
    for key in sorted(xobjects.keys()):
        name = key[1:]
        xo = xobjects[key]
        ref = "%d %d R" % xo.objgen
        dict_json = objects.get(ref, {})
        if isinstance(dict_json, dict) and "dict" in dict_json:
            dict_json = dict_json["dict"]
        elif isinstance(dict_json, dict) and "stream" in dict_json:
            dict_json = dict_json["stream"].get("dict", {})
        for k in ("/Width", "/Height"):
            if k in dict_json:
                print("%s.json%s=%s" % (name, k, dict_json[k]))
        filt = xo.get("/Filter")
        if isinstance(filt, pikepdf.Array):
            filt = ",".join(str(f) for f in filt)
        print("%s.Filter=%s" % (name, filt if filt is not None else "none"))
        parms = xo.get("/DecodeParms")
        if isinstance(parms, pikepdf.Dictionary) and "/Quality" in parms:
            print("%s.Quality=%s" % (name, int(parms.Quality)))
        print("%s.Decode=%s" % (name, "/Decode" in xo))
        if "/ColorSpace" in xo:
            cs = xo.ColorSpace
            print("%s.cs=%s" % (name, cs[0] if isinstance(cs, pikepdf.Array) else cs))
            if isinstance(cs, pikepdf.Array) and cs[0] == "/Indexed":
                print("%s.lookup=%s" % (name, bytes(cs[3].read_bytes()).hex()))
        if "/BitsPerComponent" in xo:
            print("%s.bpc=%s" % (name, int(xo.BitsPerComponent)))
        if xo.get("/ImageMask") is not None:
            print("%s.ImageMask=%s" % (name, bool(xo.ImageMask)))
        if "/SMask" in xo:
            print("%s.SMask.Matte=%s" % (name, "/Matte" in xo.SMask))
        if xo.get("/Subtype") == "/Image" and int(xo.get("/Width", 0)) * int(xo.get("/Height", 0)) <= 10 ** 7:
            try:
                print("%s.length=%d" % (name, len(xo.read_bytes())))
            except Exception as exc:  # noqa: BLE001 - reported as a fact
                print("%s.length=error %s" % (name, type(exc).__name__))
        if xo.get("/Subtype") == "/Form":
            print("%s.BBox=%s" % (name, ",".join(str(float(v)) for v in xo.BBox) if "/BBox" in xo else "none"))
            res = xo.get("/Resources", pikepdf.Dictionary())
            gs = res.get("/ExtGState", pikepdf.Dictionary())
            print("%s.gs=%s" % (name, ",".join(sorted(k[1:] for k in gs.keys()))))
            print("%s.content=%s" % (name, bytes(xo.read_bytes()).decode("latin-1").replace("\n", " ").strip()))
            continue
        if int(xo.get("/Width", 0)) * int(xo.get("/Height", 0)) > 10 ** 7:
            continue
        try:
            # The device substitutes are calibrated spaces, which PdfImage does not read:
            # their samples are those of the device family.
            cs = xo.get("/ColorSpace")
            if isinstance(cs, pikepdf.Array) and cs[0] in ("/CalRGB", "/CalGray"):
                xo.ColorSpace = pikepdf.Name.DeviceRGB if cs[0] == "/CalRGB" else pikepdf.Name.DeviceGray
            pil = pikepdf.PdfImage(xo).as_pil_image()
            data = pil.tobytes()
            print("%s.size=%dx%d" % (name, pil.size[0], pil.size[1]))
            print("%s.first=%s" % (name, data[:3].hex()))
        except Exception as exc:  # noqa: BLE001 - reported as a fact
            print("%s.image=error %s" % (name, type(exc).__name__))


if __name__ == "__main__":
    if sys.argv[1] == "fixtures":
        fixtures(sys.argv[2])
    else:
        facts(sys.argv[2])
