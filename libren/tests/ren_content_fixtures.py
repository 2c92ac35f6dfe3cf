#!/usr/bin/python3
"""Writes the content renderer's peer fixtures: one-page PDF files of 144 x 108 points
(300 x 225 pixels at 150 dpi) into the folder given, one per feature, and prints their
names with the feature each belongs to, a line each ("name feature").

Usage: ren_content_fixtures.py FOLDER
"""
import os
import sys

# Content drawn in pixel units at 150 dpi.
PX = "0.48 0 0 0.48 0 0 cm\n"


def stream(entries, data):
    if isinstance(data, str):
        data = data.encode("latin-1")
    return b"<< " + entries.encode() + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def pdf(content, resources="<< >>", extra=(), group=None):
    """A file: catalog 1, pages 2, page 3, content 4, then the extra objects from 5."""
    page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 144 108] /Resources %s /Contents 4 0 R" % resources
    if group:
        page += " /Group " + group
    page += " >>"
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               page.encode(), stream("", content)]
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


def form(bbox, content, resources=None, matrix=None, group=None):
    entries = "/Type /XObject /Subtype /Form /BBox [%s]" % bbox
    if resources:
        entries += " /Resources " + resources
    if matrix:
        entries += " /Matrix [%s]" % matrix
    if group:
        entries += " /Group " + group
    return stream(entries, content)


def circle(cx, cy, r):
    k = 0.5523 * r
    return ("%g %g m %g %g %g %g %g %g c %g %g %g %g %g %g c %g %g %g %g %g %g c %g %g %g %g %g %g c h\n" %
            (cx + r, cy, cx + r, cy + k, cx + k, cy + r, cx, cy + r, cx - k, cy + r, cx - r, cy + k, cx - r, cy,
             cx - r, cy - k, cx - k, cy - r, cx, cy - r, cx + k, cy - r, cx + r, cy - k, cx + r, cy))


STRIPES = PX + "".join("%s rg %d 0 75 225 re f\n" % (c, 75 * i)
                       for i, c in enumerate(["1 0.95 0.2", "0.2 0.6 1", "0.95 0.35 0.55", "0.35 0.35 0.35"]))
GRAY_STRIPES = PX + "".join("%s g %d 0 75 225 re f\n" % (c, 75 * i) for i, c in enumerate(["0.95", "0.6", "0.35", "0.15"]))
CMYK_STRIPES = PX + "".join("%s k %d 0 75 225 re f\n" % (c, 75 * i)
                            for i, c in enumerate(["0 0.15 0.8 0", "0.8 0.35 0 0", "0 0.75 0.2 0.15", "0 0 0 0.75"]))

BLEND_MODES = ["Normal", "Multiply", "Screen", "Overlay", "Darken", "Lighten", "ColorDodge", "ColorBurn",
               "HardLight", "SoftLight", "Difference", "Exclusion", "Hue", "Saturation", "Color", "Luminosity"]


def fixtures():
    f = {}
    # Edges on multiples of 12 points: whole pixels (25) at 150 dpi, exactly in floating point.
    f["fill_aligned"] = ("fills", pdf("1 0 0 rg 12 12 48 36 re f 0 0 1 rg 24 24 60 48 re f\n"
                                      "0.2 0.6 0.35 rg 96 12 36 84 re f 0 g 60 72 24 24 re f 0.4 g 0 0 12 108 re f\n"))
    f["fill_rules"] = ("fills", pdf(PX + "0.8 0.15 0.15 rg 70 20 m 100 200 l 130 20 l 20 140 l 180 140 l h f\n"
                                    "0.15 0.15 0.8 rg 170 20 m 200 200 l 230 20 l 120 140 l 280 140 l h f*\n"
                                    "0 0.55 0 rg " + circle(240, 170, 45) + circle(240, 170, 25) + "f*\n"))
    f["strokes"] = ("strokes", pdf(PX + "0 0 0.6 RG 14 w 0 J 0 j 30 30 m 120 190 l 200 40 l S\n"
                                   "1 J 1 j 0.75 0 0 RG 6 w 150 200 m 280 120 l 230 20 l S\n"
                                   "2 J 0 0.55 0 RG 4 w [20 8] 3 d 20 210 m 280 210 l S\n"
                                   "0 J [] 0 d 1 w 0 G " + circle(90, 110, 60) + "S\n"))
    f["clip"] = ("clip", pdf(PX + "q " + circle(100, 110, 80) + "W n 0.95 0.2 0.2 rg 0 0 300 225 re f Q\n"
                             "q 170 20 m 200 200 l 230 20 l 120 140 l 280 140 l h W* n 0 0 0.8 rg 120 0 180 225 re f Q\n"
                             "q 30 150 60 60 re W n 0 0.6 0 rg 0 100 300 125 re f Q 0.55 g 0 0 40 40 re f\n"))
    gs = "<< /ExtGState << /GS0 << /ca 0.5 /CA 0.5 >> >> /XObject << /Fm1 5 0 R >> >>"
    inner = form("0 0 100 100", "0 0 1 rg 0 0 100 100 re f /GS0 gs 1 0 0 rg 40 40 100 100 re f\n")
    outer = form("-10 -10 120 90", "0.2 0.75 0.2 rg -50 -50 300 300 re f q 0.5 0 0 0.5 20 20 cm /Fm2 Do Q\n",
                 "<< /XObject << /Fm2 6 0 R >> /ExtGState << /GS0 << /ca 0.5 >> >> >>", "1 0 0 1 30 10")
    f["forms_nested"] = ("forms", pdf(PX + "/Fm1 Do 0.3 0 0 0.3 200 120 cm /Fm1 Do\n", gs, [outer, inner]))

    def group_page(stripes, space, fills, i, k):
        g = "<< /S /Transparency /CS /%s /I %s /K %s >>" % (space, "true" if i else "false", "true" if k else "false")
        content = ("/GS1 gs " + fills[0] + " " + circle(120, 110, 70) + "f " + fills[1] + " " + circle(180, 110, 70) +
                   "f /GS2 gs " + fills[2] + " " + circle(150, 160, 55) + "f\n")
        res = "<< /ExtGState << /GS1 << /ca 0.6 >> /GS2 << /ca 0.8 /BM /Multiply >> >> /XObject << /G 5 0 R >> >>"
        return pdf(stripes + "/G Do\n", res, [form("0 0 300 225", content, None, None, g)])

    def page_with_group(stripes, space, fills, i, k):
        g = "<< /S /Transparency /CS /%s /I %s /K %s >>" % (space, "true" if i else "false", "true" if k else "false")
        content = ("/GS1 gs " + fills[0] + " " + circle(120, 110, 70) + "f " + fills[1] + " " + circle(180, 110, 70) +
                   "f /GS2 gs " + fills[2] + " " + circle(150, 160, 55) + "f\n")
        res = "<< /ExtGState << /GS1 << /ca 0.6 >> /GS2 << /ca 0.8 /BM /Multiply >> >> /XObject << /G 5 0 R >> >>"
        return pdf(stripes + "/G Do\n", res, [form("0 0 300 225", content, None, None, g)],
                   "<< /S /Transparency /CS /%s >>" % space)

    colours = {"DeviceRGB": (STRIPES, ["1 0 0 rg", "0 0 1 rg", "0 0.8 0 rg"]),
               "DeviceGray": (GRAY_STRIPES, ["0.2 g", "0.75 g", "0 g"]),
               "DeviceCMYK": (CMYK_STRIPES, ["0 1 1 0 k", "1 0.55 0 0 k", "0.55 0 1 0 k"])}
    for space, (stripes, fills) in colours.items():
        tag = {"DeviceRGB": "rgb", "DeviceGray": "gray", "DeviceCMYK": "cmyk"}[space]
        for name, i, k in (("isolated", True, False), ("knockout", True, True), ("nonisolated", False, False),
                           ("nonisolated_knockout", False, True)):
            f["group_%s_%s" % (name, tag)] = ("groups" if not k else "knockout", group_page(stripes, space, fills, i, k))

    # The same groups on pages that blend in gray or CMYK themselves (the page group's /CS).
    for space, tag in (("DeviceGray", "gray"), ("DeviceCMYK", "cmyk")):
        stripes, fills = colours[space]
        for name, i, k in (("isolated", True, False), ("knockout", True, True), ("nonisolated", False, False),
                           ("nonisolated_knockout", False, True)):
            f["page_%s_%s" % (tag, name)] = ("groups" if not k else "knockout", page_with_group(
                stripes, space, fills, i, k))

    for mode in BLEND_MODES:
        content = (STRIPES + "/B gs " + "".join("%s rg 20 %d 260 40 re f\n" % (c, 10 + 55 * j) for j, c in enumerate(
            ["0.95 0.15 0.15", "0.15 0.8 0.35", "0.2 0.35 0.95", "0.95 0.95 0.55"])) + "/BA gs 0.55 0.55 0.55 rg 100 0 40 225 re f\n")
        res = "<< /ExtGState << /B << /BM /%s >> /BA << /BM /%s /ca 0.6 >> >> >>" % (mode, mode)
        f["blend_" + mode] = ("blend modes", pdf(content, res))

    # Every blend mode on a page that blends in CMYK: one band per mode over ink stripes.
    content = CMYK_STRIPES + "".join(
        "/B%d gs %s k 10 %d 280 %d re f\n" % (m, ["0.15 0.8 0.2 0", "0.6 0.15 0.35 0.2"][m % 2], 5 + 13 * m, 12)
        for m in range(16))
    res = "<< /ExtGState << " + " ".join("/B%d << /BM /%s /ca 0.8 >>" % (m, BLEND_MODES[m]) for m in range(16)) + " >> >>"
    f["page_cmyk_blend_modes"] = ("blend modes", pdf(content, res, group="<< /S /Transparency /CS /DeviceCMYK >>"))

    # Soft masks: an alpha mask from translucent shapes, luminosity masks with and without
    # BC, with a TR function.
    mask_alpha = form("0 0 300 225", "/H gs 0 g " + circle(150, 112, 90) + "f /Q gs 160 0 140 225 re f\n",
                      "<< /ExtGState << /H << /ca 0.5 >> /Q << /ca 0.9 >> >> >>", None,
                      "<< /S /Transparency /CS /DeviceGray >>")
    f["smask_alpha"] = ("soft masks", pdf(STRIPES + "/M gs 0 0 0.75 rg 0 0 300 225 re f\n",
                                          "<< /ExtGState << /M << /SMask << /S /Alpha /G 5 0 R >> >> >> >>",
                                          [mask_alpha]))
    mask_lum = form("20 20 260 185", "0.95 g " + circle(150, 112, 90) + "f 0.4 g 40 40 80 80 re f 0.75 0.2 0.2 rg "
                    "180 120 90 60 re f\n", None, None, "<< /S /Transparency /CS /DeviceRGB >>")
    f["smask_luminosity_bc_tr"] = ("soft masks", pdf(
        STRIPES + "/M gs 0 0 0 rg 0 0 300 225 re f\n",
        "<< /ExtGState << /M << /SMask << /S /Luminosity /G 5 0 R /BC [0.35 0.35 0.35] /TR 6 0 R >> >> >> >>",
        [mask_lum, "<< /FunctionType 2 /Domain [0 1] /C0 [0.1] /C1 [1] /N 0.5 >>"]))
    f["smask_luminosity"] = ("soft masks", pdf(
        STRIPES + "/M gs 0.95 0.2 0.6 rg 0 0 300 225 re f\n",
        "<< /ExtGState << /M << /SMask << /S /Luminosity /G 5 0 R >> >> >> >>", [mask_lum]))

    f["fillstroke_alpha"] = ("knockout", pdf(
        STRIPES + "q /F gs 0 0 1 RG 1 0.55 0 rg 12 w 30 30 100 160 re B Q\n"
        "q /S gs 0 0.55 0 RG 0.95 0.15 0.15 rg 12 w 170 30 100 70 re B Q\n"
        "q /FS gs 0 0 0 RG 0.2 0.8 0.95 rg 12 w " + circle(220, 160, 40) + "B Q\n",
        "<< /ExtGState << /F << /ca 0.5 >> /S << /CA 0.5 >> /FS << /ca 0.4 /CA 0.6 >> >> >>"))
    # The pair of a translucent fill and stroke under a soft mask: the mask applies once.
    half = form("0 0 300 225", "/H gs 0 g 0 0 300 225 re f\n", "<< /ExtGState << /H << /ca 0.5 >> >> >>", None,
                "<< /S /Transparency /CS /DeviceGray >>")
    f["fillstroke_softmask"] = ("knockout", pdf(
        STRIPES + "/M gs q /FS gs 0 0 1 RG 1 0.55 0 rg 12 w 30 30 240 160 re B Q\n",
        "<< /ExtGState << /M << /SMask << /S /Alpha /G 5 0 R >> >> /FS << /ca 0.6 /CA 0.8 >> >> >>", [half]))
    f["transfer"] = ("transfer", pdf(
        STRIPES + "/T gs 0.55 0.55 0.55 rg 0 60 300 50 re f 0.2 0.75 0.4 rg 0 150 300 50 re f\n",
        "<< /ExtGState << /T << /TR 5 0 R >> >> >>",
        ["<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 0.4 >>"]))
    # Calibrated RGB as the PDF/A converter writes it for device RGB (the sRGB primaries under
    # D65, gamma 2.2): saturated colours keep their hue, as in sRGB.
    cal = ("/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [2.2 2.2 2.2] /Matrix [0.4124 0.2126 0.0193 "
           "0.3576 0.7152 0.1192 0.1805 0.0722 0.9505] >>")
    bands = ["0.0275 0 0.97", "1 0 0", "0 1 0", "0 0 1", "0.2 0.6 0.1", "0.5 0.5 0.5", "0.9 0.8 0.1", "0.6 0.1 0.7"]
    f["calibrated_rgb"] = ("colour", pdf("/C cs " + "".join(
        "%s sc %d 0 36 225 re f\n" % (c, 4 + 37 * j) for j, c in enumerate(bands)),
        "<< /ColorSpace << /C [%s] >> >>" % cal))
    return f


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, (feature, data) in fixtures().items():
        with open(os.path.join(folder, name + ".pdf"), "wb") as out:
            out.write(data)
        print(name, feature.replace(" ", "_"))


if __name__ == "__main__":
    main()
