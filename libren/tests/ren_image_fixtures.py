#!/usr/bin/python3
"""Writes the image painting's peer fixtures: one-page PDF files of 144 x 108 points
(300 x 225 pixels at 150 dpi) into the folder given, one per case, and prints their names
with the feature each belongs to, a line each ("name feature").

Images of the "depth" feature have one sample per device pixel, so that only unpacking and
colour conversion are compared; the "scale" feature enlarges, reduces and turns them; the
"mask" feature adds soft masks, Matte, colour keys, stencils and image masks.

Usage: ren_image_fixtures.py FOLDER
"""
import math
import os
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
PROFILES = os.path.join(HERE, "..", "..", "fuzz", "libdoc", "corpus", "lcmsprofile")


def stream(entries, data, compress=True):
    if isinstance(data, str):
        data = data.encode("latin-1")
    if compress:
        data = zlib.compress(data)
        entries += " /Filter /FlateDecode"
    return b"<< " + entries.encode("latin-1") + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def pdf(content, resources="<< >>", extra=()):
    """A file: catalog 1, pages 2, page 3, content 4, then the extra objects from 5."""
    page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 144 108] /Resources %s /Contents 4 0 R >>" % resources
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               page.encode(), stream("", content, False)]
    for e in extra:
        objects.append(e.encode("latin-1") if isinstance(e, str) else e)
    out = b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"
    offsets = []
    for i, o in enumerate(objects):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return out


def pack(values, bits, width, components):
    """Rows of samples (lists of ints) packed at the depth, each row to a whole byte."""
    out = bytearray()
    per_row = width * components
    for r in range(len(values) // per_row):
        acc = 0
        n = 0
        for v in values[r * per_row:(r + 1) * per_row]:
            acc = (acc << bits) | v
            n += bits
            while n >= 8:
                n -= 8
                out.append((acc >> n) & 0xFF)
        if n:
            out.append((acc << (8 - n)) & 0xFF)
    return bytes(out)


def field(w, h, components, levels, seed=0):
    """Smooth colour fields: per component a different mix of waves, quantized to levels."""
    values = []
    for y in range(h):
        for x in range(w):
            for c in range(components):
                t = (math.sin((x + 7 * c + seed) / (w / 5.0)) * math.cos((y - 3 * c) / (h / 3.0)) + 1) / 2
                t = 0.7 * t + 0.3 * ((x + y + 11 * c) % (w // 2 or 1)) / float(w // 2 or 1)
                values.append(min(levels - 1, int(t * levels)))
    return values


def image(w, h, bits, space, components, entries="", seed=0, values=None):
    levels = 1 << bits
    if values is None:
        values = field(w, h, components, levels, seed)
    return stream("/Type /XObject /Subtype /Image /Width %d /Height %d /BitsPerComponent %d /ColorSpace %s %s" %
                  (w, h, bits, space, entries), pack(values, bits, w, components))


def gray_values(w, h, fn):
    return [fn(x, y) for y in range(h) for x in range(w)]


FULL = "q 144 0 0 108 0 0 cm /Im Do Q\n"
RES = "<< /XObject << /Im 5 0 R >> >>"
W, H = 300, 225


def fixtures():
    f = {}
    # Depths and colour spaces, one sample per device pixel.
    for bits in (1, 2, 4, 8, 16):
        f["gray_%d" % bits] = ("depth", pdf(FULL, RES, [image(W, H, bits, "/DeviceGray", 1)]))
    for bits in (4, 8, 16):
        f["rgb_%d" % bits] = ("depth", pdf(FULL, RES, [image(W, H, bits, "/DeviceRGB", 3)]))
    f["cmyk_8"] = ("depth", pdf(FULL, RES, [image(W, H, 8, "/DeviceCMYK", 4, seed=3)]))
    palette = "".join("%02X%02X%02X" % (int(255 * (i / 15.0)), int(255 * abs(math.sin(i))), 255 - 16 * i)
                      for i in range(16))
    for bits in (1, 2, 4, 8):
        hival = min(15, (1 << bits) - 1)
        values = [v % (hival + 1) for v in field(W, H, 1, 1 << bits)]
        f["indexed_%d" % bits] = ("depth", pdf(FULL, RES, [image(
            W, H, bits, "[/Indexed /DeviceRGB %d <%s>]" % (hival, palette[:6 * (hival + 1)]), 1, values=values)]))
    f["lab_8"] = ("depth", pdf(FULL, RES, [image(
        W, H, 8, "[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-100 100 -100 100] >>]", 3, seed=5)]))
    f["separation_8"] = ("depth", pdf(FULL, RES, [image(
        W, H, 8, "[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0.1 0.8 0.3 0]"
        " /N 1 >>]", 1)]))
    f["devicen_8"] = ("depth", pdf(FULL, RES, [
        image(W, H, 8, "[/DeviceN [/Cyan /Magenta] /DeviceCMYK 6 0 R]", 2),
        stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]", "{ 0 0 }", False)]))
    srgb = os.path.join(PROFILES, "srgb-builtin.icc")
    if os.path.exists(srgb):
        with open(srgb, "rb") as fh:
            profile = fh.read()
        f["iccbased_8"] = ("depth", pdf(FULL, RES, [image(W, H, 8, "[/ICCBased 6 0 R]", 3, seed=2),
                                                     stream("/N 3", profile)]))
    f["decode_rgb"] = ("depth", pdf(FULL, RES, [image(W, H, 8, "/DeviceRGB", 3, "/Decode [1 0 0 1 1 0]")]))

    # Scale: enlargement (nearest, interpolated), reduction (box filter and Gaussian), turns.
    small = image(60, 45, 8, "/DeviceRGB", 3)
    f["enlarge_5x"] = ("scale", pdf(FULL, RES, [small]))
    f["enlarge_1.5x"] = ("scale", pdf(FULL, RES, [image(200, 150, 8, "/DeviceRGB", 3)]))
    f["reduce_4x"] = ("scale", pdf(FULL, RES, [image(1200, 900, 8, "/DeviceRGB", 3)]))
    f["reduce_1.6x"] = ("scale", pdf(FULL, RES, [image(480, 360, 8, "/DeviceGray", 1)]))
    f["rotated_30"] = ("scale", pdf(
        "q 0.866 0.5 -0.5 0.866 60 -10 cm 100 0 0 75 0 0 cm /Im Do Q\n", RES, [image(208, 156, 8, "/DeviceRGB", 3)]))
    f["quarter_turn"] = ("scale", pdf("q 0 108 -144 0 144 0 cm /Im Do Q\n", RES,
                                      [image(225, 300, 8, "/DeviceGray", 1)]))

    # Masks.
    alpha = gray_values(W, H, lambda x, y: min(255, int(255 * abs(math.sin(x / 40.0) * math.cos(y / 30.0)))))
    rgb = image(W, H, 8, "/DeviceRGB", 3, "/SMask 6 0 R")
    f["smask"] = ("mask", pdf("0 0 1 rg 0 0 72 108 re f\n" + FULL, RES,
                              [rgb, image(W, H, 8, "/DeviceGray", 1, values=alpha)]))
    f["smask_small"] = ("mask", pdf("0 0 1 rg 0 0 72 108 re f\n" + FULL, RES,
                                    [rgb, image(75, 56, 8, "/DeviceGray", 1, values=alpha[:75 * 56])]))
    # Matte: the samples pre-blended with the matte colour through the mask's alpha.
    colour = field(W, H, 3, 256)
    matte = (0.2, 0.9, 0.5)
    blended = []
    for i in range(W * H):
        a = alpha[i] / 255.0
        for c in range(3):
            blended.append(int(round(255 * matte[c] + a * (colour[3 * i + c] - 255 * matte[c]))))
    f["smask_matte"] = ("mask", pdf(FULL, RES, [
        image(W, H, 8, "/DeviceRGB", 3, "/SMask 6 0 R", values=blended),
        image(W, H, 8, "/DeviceGray", 1, "/Matte [%g %g %g]" % matte, values=alpha)]))
    f["colorkey"] = ("mask", pdf("0 0 1 rg 0 0 144 54 re f\n" + FULL, RES, [
        image(W, H, 4, "/DeviceRGB", 3, "/Mask [0 6 4 9 0 15]", seed=1)]))
    stencil = gray_values(W, H, lambda x, y: 1 if ((x // 20) + (y // 15)) % 2 else 0)
    f["stencil"] = ("mask", pdf("1 0.5 0 rg 0 0 144 108 re f\n" + FULL, RES, [
        image(W, H, 8, "/DeviceRGB", 3, "/Mask 6 0 R"),
        stream("/Type /XObject /Subtype /Image /Width %d /Height %d /ImageMask true" % (W, H),
               pack(stencil, 1, W, 1))]))
    ring = gray_values(W, H, lambda x, y: 0 if 40 < math.hypot(x - 150, y - 112) < 100 else 1)
    mask = stream("/Type /XObject /Subtype /Image /Width %d /Height %d /ImageMask true" % (W, H), pack(ring, 1, W, 1))
    f["imagemask"] = ("mask", pdf("0.8 0.2 0.4 rg " + FULL, RES, [mask]))
    f["imagemask_decode"] = ("mask", pdf("0.2 0.6 0.4 rg " + FULL, RES, [
        stream("/Type /XObject /Subtype /Image /Width %d /Height %d /ImageMask true /Decode [1 0]" % (W, H),
               pack(ring, 1, W, 1))]))
    f["imagemask_alpha"] = ("mask", pdf("0 0 1 rg 0 0 72 108 re f /A gs 1 0 0 rg " + FULL,
                                        "<< /XObject << /Im 5 0 R >> /ExtGState << /A << /ca 0.5 >> >> >>", [mask]))
    return f


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, (feature, data) in fixtures().items():
        with open(os.path.join(folder, name + ".pdf"), "wb") as out:
            out.write(data)
        print(name, feature)


if __name__ == "__main__":
    main()
