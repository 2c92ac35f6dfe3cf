#!/usr/bin/python3
"""Writes the shading and pattern fixtures of the renderer's peer test: one-page PDF files of
144 x 108 points (300 x 225 pixels at 150 dpi) into the folder given, and prints their names
with the feature each belongs to, a line each ("name feature").

Usage: ren_shading_fixtures.py FOLDER
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ren_content_fixtures import PX, pdf, stream  # noqa: E402


class Bits:
    """Packs values most significant bit first; pad() fills the byte."""

    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, value, bits):
        for i in range(bits - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                self.acc = 0
                self.n = 0

    def pad(self):
        while self.n:
            self.put(0, 1)

    def data(self):
        self.pad()
        return bytes(self.out)


def q(v, lo, hi, bits):
    m = (1 << bits) - 1
    return max(0, min(m, int(round((v - lo) / (hi - lo) * m))))


RAMP_RGB = "<< /FunctionType 2 /Domain [0 1] /C0 [0.9 0.1 0.1] /C1 [0.1 0.2 0.9] /N 1 >>"
RAINBOW = ("<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions ["
           "<< /FunctionType 2 /Domain [0 1] /C0 [1 0.9 0] /C1 [0 0.7 0.3] /N 1 >> "
           "<< /FunctionType 2 /Domain [0 1] /C0 [0 0.7 0.3] /C1 [0.5 0 0.6] /N 1 >>] >>")


# A colour map that is not linear in t: blue, yellow, red. Halfway between a blue and a red
# vertex the function gives yellow; the blend of the two vertices' colours would be purple.
BLUE_YELLOW_RED = ("<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions ["
                   "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 1] /C1 [1 1 0] /N 1 >> "
                   "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 0] /C1 [1 0 0] /N 1 >>] >>")


def colour_map(k):
    """A map of k stitched pieces of a viridis-like path through RGB, as colour bars draw."""
    def at(t):
        return (0.27 + 0.7 * t * t, 0.0 + 0.9 * t, 0.33 + 0.3 * (1 - t) * t * 4 - 0.2 * t)
    pieces = " ".join("<< /FunctionType 2 /Domain [0 1] /C0 [%.4f %.4f %.4f] /C1 [%.4f %.4f %.4f] /N 1 >>" %
                      (at(i / k) + at((i + 1) / k)) for i in range(k))
    bounds = " ".join("%.6f" % (i / k) for i in range(1, k))
    return ("<< /FunctionType 3 /Domain [0 1] /Bounds [%s] /Encode [%s] /Functions [%s] >>" %
            (bounds, " ".join("0 1" for _ in range(k)), pieces))


def sh_page(shading, pre="", extra=(), clip=""):
    content = PX + pre + clip + "/Sh sh\n"
    return pdf(content, "<< /Shading << /Sh 5 0 R >> >>", [shading] + list(extra))


def pattern_page(pattern, fill="20 20 260 185 re f\n", extra=()):
    content = PX + "/Pattern cs /P scn " + fill
    return pdf(content, "<< /Pattern << /P 5 0 R >> >>", [pattern] + list(extra))


def mesh(entries, data, cs="/DeviceRGB"):
    return stream("/ShadingType %s /ColorSpace %s" % (entries, cs), data)


def triangles(bpc_coord=16, bpc=8, function=False, truncate=False, flags=(0, 1, 2), fn=RAMP_RGB):
    d = [0, 300, 0, 225] + ([0, 1] if function else [0, 1, 0, 1, 0, 1])
    b = Bits()
    pts = [(20, 20, (1, 0, 0), 0.0), (280, 30, (0, 1, 0), 0.5), (150, 200, (0, 0, 1), 1.0),
           (290, 210, (1, 1, 0), 0.2), (40, 215, (0, 1, 1), 0.8)]

    def vertex(p):
        x, y, c, t = p
        b.put(q(x, 0, 300, bpc_coord), bpc_coord)
        b.put(q(y, 0, 225, bpc_coord), bpc_coord)
        for v in ([t] if function else c):
            b.put(q(v, 0, 1, bpc), bpc)
        b.pad()

    order = iter(pts)
    for f in flags:
        if f == 0:
            for _ in range(3):
                b.put(0, 8)
                vertex(next(order))
        else:
            b.put(f, 8)
            vertex(next(order))
    data = b.data()
    if truncate:
        data = data[:-3]
    entries = "4 /BitsPerCoordinate %d /BitsPerComponent %d /BitsPerFlag 8 /Decode [%s]" % (
        bpc_coord, bpc, " ".join(str(v) for v in d))
    if function:
        entries += " /Function " + fn
    return mesh(entries, data)


def lattice(fn=None):
    b = Bits()
    for j in range(3):
        for i in range(4):
            b.put(q(20 + i * 85, 0, 300, 16), 16)
            b.put(q(20 + j * 90 + (i % 2) * 15, 0, 225, 16), 16)
            # With a function, t runs across the rows and back along the columns.
            for v in ([abs(i / 3.0 - j / 2.0)] if fn else ((i / 3.0), (j / 2.0), 0.5)):
                b.put(q(v, 0, 1, 8), 8)
    if fn:
        return mesh("5 /BitsPerCoordinate 16 /BitsPerComponent 8 /VerticesPerRow 4 /Decode [0 300 0 225 0 1] "
                    "/Function " + fn, b.data())
    return mesh("5 /BitsPerCoordinate 16 /BitsPerComponent 8 /VerticesPerRow 4 /Decode [0 300 0 225 0 1 0 1 0 1]",
                b.data())


def patches(tensor, flag=2, fn=None):
    b = Bits()

    def pt(x, y):
        b.put(q(x, 0, 300, 16), 16)
        b.put(q(y, 0, 225, 16), 16)

    # With a function each corner's colour is its t: red, green, blue and yellow become 0,
    # 1, 0.5 and 0.25; magenta and cyan 0.9 and 0.1.
    ts = {(1, 0, 0): 0.0, (0, 1, 0): 1.0, (0, 0, 1): 0.5, (1, 1, 0): 0.25, (1, 0, 1): 0.9, (0, 1, 1): 0.1}

    def col(c):
        for v in ([ts[c]] if fn else c):
            b.put(q(v, 0, 1, 8), 8)

    # First patch over x 20..150, y 20..200 with curved edges, order p00 p01 p02 p03 p13 p23
    # p33 p32 p31 p30 p20 p10.
    b.put(0, 8)
    for x, y in [(20, 20), (35, 80), (10, 140), (20, 200), (60, 215), (110, 185), (150, 200), (160, 140),
                 (135, 80), (150, 20), (110, 40), (60, 5)]:
        pt(x, y)
    if tensor:
        for x, y in [(70, 60), (50, 150), (100, 150), (90, 60)]:
            pt(x, y)
    for c in [(1, 0, 0), (0, 1, 0), (0, 0, 1), (1, 1, 0)]:
        col(c)
    # The next patch shares an edge of the first: flag 1 p03..p33, 2 p33..p30, 3 p30..p00.
    b.put(flag, 8)
    for x, y in [(200, 210), (240, 190), (285, 200), (270, 140), (290, 80), (280, 20), (240, 30), (200, 10)]:
        pt(x, y)
    if tensor:
        for x, y in [(190, 150), (190, 70), (240, 70), (240, 150)]:
            pt(x, y)
    for c in [(1, 0, 1), (0, 1, 1)]:
        col(c)
    if fn:
        return mesh("%d /BitsPerCoordinate 16 /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 300 0 225 0 1] "
                     "/Function %s" % (7 if tensor else 6, fn), b.data())
    return mesh("%d /BitsPerCoordinate 16 /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 300 0 225 0 1 0 1 0 1]" %
                (7 if tensor else 6), b.data())


def fixtures():
    f = {}
    fn1 = stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", "{ 0.5 }")
    f["sh1_function"] = ("type1", sh_page(
        "<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] /Matrix [300 0 0 225 0 0] /Function 6 0 R >>",
        extra=[fn1]))
    f["sh1_domain_bg_pattern"] = ("type1", pattern_page(
        "<< /PatternType 2 /Shading << /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0.2 0.8 0.1 0.9] "
        "/Matrix [300 0 0 225 0 0] /Background [0.9 0.9 0.2] /Function 6 0 R >> >>", extra=[fn1]))
    f["sh2_axial_extend"] = ("type2", sh_page(
        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [40 0 260 60] /Extend [true true] /Function %s >>" %
        RAMP_RGB))
    f["sh2_axial_noextend_clip"] = ("type2", sh_page(
        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [60 30 240 190] /Function %s >>" % RAINBOW,
        clip="30 20 240 185 re W n "))
    f["sh2_axial_gray_domain"] = ("type2", sh_page(
        "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 300 0] /Domain [0.2 0.7] /Extend [true false] "
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>"))
    f["sh3_radial"] = ("type3", sh_page(
        "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [150 112 5 150 112 100] /Extend [true false] "
        "/Function %s >>" % RAINBOW))
    f["sh3_radial_cone"] = ("type3", sh_page(
        "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [90 80 10 190 130 70] /Extend [false true] "
        "/Function %s >>" % RAMP_RGB))
    f["sh3_radial_cmyk"] = ("type3", sh_page(
        "<< /ShadingType 3 /ColorSpace /DeviceCMYK /Coords [150 112 0 150 112 110] "
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [0 0.2 0.9 0] /C1 [0.8 0.1 0 0.2] /N 1 >> >>"))
    f["pat2_axial_bg_bbox_matrix"] = ("pattern_shading", pattern_page(
        "<< /PatternType 2 /Matrix [2 0 0 2 10 10] /Shading << /ShadingType 2 /ColorSpace /DeviceRGB "
        "/Coords [20 0 110 0] /BBox [0 0 120 95] /Background [0.2 0.8 0.3] /Function %s >> >>" % RAMP_RGB))
    f["pat3_radial_circle"] = ("pattern_shading", pattern_page(
        "<< /PatternType 2 /Shading << /ShadingType 3 /ColorSpace /DeviceRGB "
        "/Coords [150 112 0 150 112 90] /Extend [false true] /Function %s >> >>" % RAINBOW,
        fill="150 112 m 250 112 l 150 212 l 50 112 l 150 12 l h f\n"))
    f["sh4_triangles"] = ("type4", sh_page(triangles()))
    f["sh4_coord12"] = ("type4", sh_page(triangles(bpc_coord=12)))
    f["sh4_coord32_bpc16"] = ("type4", sh_page(triangles(bpc_coord=32, bpc=16)))
    f["sh4_bpc4"] = ("type4", sh_page(triangles(bpc=4)))
    f["sh4_function"] = ("type4", sh_page(triangles(function=True, bpc=16)))
    for bits in (1, 2, 16):
        f["sh4_bpc%d" % bits] = ("type4", sh_page(triangles(bpc=bits)))
    for bits in (8, 24):
        f["sh4_coord%d" % bits] = ("type4", sh_page(triangles(bpc_coord=bits)))
    f["sh4_flags_0"] = ("type4", sh_page(triangles(flags=(0,))))
    f["sh4_truncated"] = ("type4", sh_page(triangles(truncate=True)))
    f["pat4_triangles_bg"] = ("pattern_mesh", pattern_page(
        "<< /PatternType 2 /Shading 6 0 R >>", extra=[triangles().replace(
            b"/ShadingType 4", b"/ShadingType 4 /Background [0.95 0.85 0.6]")]))
    f["sh5_lattice"] = ("type5", sh_page(lattice()))
    for flag in (1, 2, 3):
        f["sh6_coons_flag%d" % flag] = ("type6", sh_page(patches(False, flag)))
        f["sh7_tensor_flag%d" % flag] = ("type7", sh_page(patches(True, flag)))
    # Meshes coloured by functions that are not linear in t: each point takes the colour of
    # its own interpolated t, not the blend of its vertices' colours.
    f["sh4_function_map"] = ("mesh_function", sh_page(triangles(function=True, bpc=16, fn=BLUE_YELLOW_RED)))
    f["sh4_function_64"] = ("mesh_function", sh_page(triangles(function=True, bpc=16, fn=colour_map(64))))
    f["sh5_lattice_function"] = ("mesh_function", sh_page(lattice(BLUE_YELLOW_RED)))
    f["sh6_coons_function"] = ("mesh_function", sh_page(patches(False, 2, BLUE_YELLOW_RED)))
    f["sh7_tensor_function"] = ("mesh_function", sh_page(patches(True, 1, colour_map(64))))
    # Tiling patterns, the pattern space in pixel units at 150 dpi (the page's default space
    # scaled by 0.48).
    def tiling(paint, bbox, xs, ys, content, matrix="0.48 0 0 0.48 0 0", resources="<< >>"):
        return stream("/PatternType 1 /PaintType %d /TilingType 1 /BBox [%s] /XStep %g /YStep %g /Resources %s "
                      "/Matrix [%s]" % (paint, bbox, xs, ys, resources, matrix), content)

    def tiling_page(pattern, fill="20 20 260 185 re f\n", colour="/P scn", cs="/Pattern cs", extra=()):
        content = PX + cs + " " + colour + " " + fill
        return pdf(content, "<< /Pattern << /P 5 0 R >> /ColorSpace << /CSP [/Pattern /DeviceRGB] >> >>",
                   [pattern] + list(extra))

    checker = "1 0 0 rg 0 0 10 10 re f 0 0 1 rg 10 10 10 10 re f 0 0.6 0 rg 4 14 4 4 re f\n"
    f["tile_coloured"] = ("tiling_coloured", tiling_page(tiling(1, "0 0 20 20", 20, 20, checker)))
    f["tile_coloured_gaps"] = ("tiling_coloured", tiling_page(tiling(1, "0 0 20 20", 26, 30, checker)))
    f["tile_overlap"] = ("tiling_coloured", tiling_page(tiling(
        1, "0 0 20 20", 10, 10, "0.9 0.4 0 rg 2 2 6 6 re f 0 0.3 0.8 RG 1 w 0 0 m 20 20 l S\n")))
    f["tile_rotated"] = ("tiling_coloured", tiling_page(tiling(
        1, "0 0 20 20", 20, 20, checker, matrix="0.4157 0.24 -0.24 0.4157 0 0")))
    f["tile_skewed"] = ("tiling_coloured", tiling_page(tiling(
        1, "0 0 20 20", 20, 20, checker, matrix="0.48 0 0.2 0.48 0 0")))
    f["tile_uncoloured"] = ("tiling_uncoloured", tiling_page(
        tiling(2, "0 0 16 16", 16, 16, "0 0 8 8 re f 8 8 8 8 re f\n"), cs="/CSP cs",
        colour="0.1 0.5 0.9 /P scn", fill="20 20 120 185 re f /CSP cs 0.9 0.2 0.1 /P scn 160 20 120 185 re f\n"))
    f["tile_multiply"] = ("tiling_reinterpreted", tiling_page(tiling(
        1, "0 0 30 30", 30, 30, "1 0.8 0 rg 0 0 30 30 re f /M gs 0 0.5 1 rg 5 5 20 20 re f\n",
        resources="<< /ExtGState << /M << /BM /Multiply >> >> >>"),
        fill="20 20 260 185 re f\n"))
    f["tile_large_cell"] = ("tiling_reinterpreted", tiling_page(tiling(
        1, "0 0 1100 1000", 1100, 1000, "0.2 0.6 0.3 rg 0 0 1100 1000 re f 0.9 0.9 0.1 rg 0 0 550 500 re f\n",
        matrix="1 0 0 1 0 0"), fill="20 20 260 185 re f\n"))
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
