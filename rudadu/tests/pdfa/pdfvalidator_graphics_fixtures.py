#!/usr/bin/python3
"""Writes the documents the graphics-state, soft-mask, pattern, shading and function checks
of the PDF/A validator are tested on: one page each over an sRGB output intent, its content
painting with one resource that keeps or breaks one rule. The test's table gives the
compliance and the codes each must yield; qpdf --check accepts every file.

    /usr/bin/python3 pdfvalidator_graphics_fixtures.py <folder>
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from pikepdf import Array, Dictionary, Name, Stream  # noqa: E402

from pdfcontentvalidator_fixtures import Doc  # noqa: E402


def exp_function(pdf, n_out, n_in=1):
    return pdf.make_indirect(Dictionary(FunctionType=2, Domain=Array([0, 1] * n_in), C0=Array([0] * n_out),
                                        C1=Array([1] * n_out), N=1))


def sampled_function(pdf, n_in, n_out):
    s = Stream(pdf, bytes(2 ** n_in * n_out))
    s.FunctionType = 0
    s.Domain = Array([0, 1] * n_in)
    s.Range = Array([0, 1] * n_out)
    s.Size = Array([2] * n_in)
    s.BitsPerSample = 8
    return pdf.make_indirect(s)


def form(pdf, data, group=None):
    f = Stream(pdf, data)
    f.Type = Name.XObject
    f.Subtype = Name.Form
    f.BBox = Array([0, 0, 10, 10])
    if group is not None:
        f.Group = group
    return pdf.make_indirect(f)


def gstate(folder, name, **entries):
    d = Doc("rgb")
    gs = Dictionary(Type=Name.ExtGState)
    for k, v in entries.items():
        gs[Name("/" + k)] = v(d.pdf) if callable(v) else v
    d.resource("ExtGState", "G0", d.pdf.make_indirect(gs))
    d.content(b"/G0 gs 0 0 1 1 re f\n")
    d.save(folder, name)


def shading(folder, name, build):
    d = Doc("rgb")
    d.resource("Shading", "Sh0", build(d.pdf))
    d.content(b"/Sh0 sh\n")
    d.save(folder, name)


def axial(pdf, function, space=Name.DeviceRGB, kind=2):
    return pdf.make_indirect(Dictionary(ShadingType=kind, ColorSpace=space, Coords=Array([0, 0, 1, 1]),
                                        Function=function))


def main(folder):
    os.makedirs(folder, exist_ok=True)
    gstate(folder, "gs_ca05.pdf", CA=0.5)
    gstate(folder, "gs_ca_near1.pdf", CA=0.9999995, ca=1)
    gstate(folder, "gs_ca_fill.pdf", ca=0.25)
    gstate(folder, "gs_bm_multiply.pdf", BM=Name.Multiply)
    gstate(folder, "gs_bm_unknown.pdf", BM=Name.Foo)
    gstate(folder, "gs_bm_array.pdf", BM=Array([Name.Foo, Name.Normal]))
    gstate(folder, "gs_bm_compatible.pdf", BM=Name.Compatible)
    gstate(folder, "gs_tr.pdf", TR=Name.Identity)
    gstate(folder, "gs_tr2_default.pdf", TR2=Name.Default)
    gstate(folder, "gs_tr2_function.pdf", TR2=lambda pdf: exp_function(pdf, 1))
    gstate(folder, "gs_ht_name.pdf", HT=Name.Default)
    gstate(folder, "gs_ht5.pdf", HT=Dictionary(Type=Name.Halftone, HalftoneType=5,
                                                Default=Dictionary(Type=Name.Halftone, HalftoneType=1,
                                                                   Frequency=60, Angle=45,
                                                                   SpotFunction=Name.Round)))
    gstate(folder, "gs_ht6.pdf", HT=Dictionary(Type=Name.Halftone, HalftoneType=6, Width=1, Height=1))

    # Type 5 halftones per colorant: a colorant that is no primary needs its transfer
    # function, a primary must leave it to the graphics state, Default is free; components
    # are of type 1 (or a threshold stream), never 5, and carry no name.
    def screen(**extra):
        return Dictionary(Type=Name.Halftone, HalftoneType=1, Frequency=60, Angle=45, SpotFunction=Name.Round,
                          **extra)

    def ht5(**colorants):
        return lambda pdf: Dictionary(Type=Name.Halftone, HalftoneType=5, Default=screen(),
                                      **{k: v(pdf) if callable(v) else v for k, v in colorants.items()})

    gstate(folder, "gs_ht5_spot_tf.pdf",
           HT=ht5(Cyan=screen(), Spot1=lambda pdf: screen(TransferFunction=Name.Identity)))
    gstate(folder, "gs_ht5_spot_notf.pdf", HT=ht5(Cyan=screen(), Spot1=screen()))
    gstate(folder, "gs_ht5_cyan_tf.pdf", HT=ht5(Cyan=lambda pdf: screen(TransferFunction=exp_function(pdf, 1))))
    gstate(folder, "gs_ht5_nested.pdf", HT=ht5(Black=lambda pdf: Dictionary(Type=Name.Halftone, HalftoneType=5,
                                                                             Default=screen())))
    gstate(folder, "gs_ht5_named.pdf", HT=ht5(Magenta=screen(HalftoneName=Name.Foo)))
    gstate(folder, "gs_ht5_integer.pdf", HT=ht5(Yellow=7))

    def threshold(pdf, kind):
        t = Stream(pdf, b"\x80")
        t.Type = Name.Halftone
        t.HalftoneType = kind
        t.Width = 1
        t.Height = 1
        return pdf.make_indirect(t)

    gstate(folder, "gs_ht6_stream.pdf", HT=lambda pdf: threshold(pdf, 6))
    gstate(folder, "gs_ht5_stream_notf.pdf", HT=ht5(Spot2=lambda pdf: threshold(pdf, 6)))
    gstate(folder, "gs_ht_notype.pdf", HT=Dictionary(Type=Name.Halftone, HalftoneName=Name.Foo))
    gstate(folder, "gs_htp_ucr.pdf", HTP=Array([0, 0]), UCR2=Name.Default, BG=lambda pdf: exp_function(pdf, 1), FL=1)
    gstate(folder, "gs_smask_name.pdf", SMask=Name.Foo)
    gstate(folder, "gs_smask_none.pdf", SMask=Name("/None"))
    gstate(folder, "gs_smask_lum.pdf", SMask=lambda pdf: Dictionary(
        Type=Name.Mask, S=Name.Luminosity,
        G=form(pdf, b"0.5 g 0 0 10 10 re f\n", Dictionary(S=Name.Transparency, CS=Name.DeviceGray))))
    gstate(folder, "gs_smask_lum_nogroup.pdf", SMask=lambda pdf: Dictionary(
        Type=Name.Mask, S=Name.Luminosity, G=form(pdf, b"0.5 g 0 0 10 10 re f\n")))
    gstate(folder, "gs_smask_alpha_nogroup.pdf", SMask=lambda pdf: Dictionary(
        Type=Name.Mask, S=Name.Alpha, G=form(pdf, b"0 0 10 10 re f\n")))

    shading(folder, "sh2_good.pdf", lambda pdf: axial(pdf, exp_function(pdf, 3)))
    shading(folder, "sh3_good.pdf", lambda pdf: pdf.make_indirect(Dictionary(
        ShadingType=3, ColorSpace=Name.DeviceRGB, Coords=Array([0, 0, 0, 1, 1, 1]), Function=exp_function(pdf, 3))))
    shading(folder, "sh2_outputs.pdf", lambda pdf: axial(pdf, exp_function(pdf, 1)))
    shading(folder, "sh2_array.pdf", lambda pdf: axial(pdf, Array([exp_function(pdf, 1)] * 3)))
    shading(folder, "sh2_nofunction.pdf", lambda pdf: pdf.make_indirect(Dictionary(
        ShadingType=2, ColorSpace=Name.DeviceRGB, Coords=Array([0, 0, 1, 1]))))
    shading(folder, "sh1_good.pdf", lambda pdf: pdf.make_indirect(Dictionary(
        ShadingType=1, ColorSpace=Name.DeviceGray, Function=sampled_function(pdf, 2, 1))))
    shading(folder, "sh1_one_input.pdf", lambda pdf: pdf.make_indirect(Dictionary(
        ShadingType=1, ColorSpace=Name.DeviceGray, Function=exp_function(pdf, 1))))
    shading(folder, "sh_badspace.pdf", lambda pdf: axial(pdf, exp_function(pdf, 3), Name.Foo))
    shading(folder, "sh_type8.pdf", lambda pdf: axial(pdf, exp_function(pdf, 3), kind=8))
    for kind in (4, 5, 6, 7):
        def mesh(pdf, kind=kind, function=None):
            s = Stream(pdf, b"")
            s.ShadingType = kind
            s.ColorSpace = Name.DeviceRGB
            s.BitsPerCoordinate = 8
            s.BitsPerComponent = 8
            s.Decode = Array([0, 1, 0, 1] + ([0, 1] if function else [0, 1, 0, 1, 0, 1]))
            if kind == 5:
                s.VerticesPerRow = 2
            else:
                s.BitsPerFlag = 8
            if function is not None:
                s.Function = function
            return pdf.make_indirect(s)
        shading(folder, "sh%d_nofunction.pdf" % kind, mesh)
        shading(folder, "sh%d_badfunction.pdf" % kind,
                lambda pdf, mesh=mesh: mesh(pdf, function=exp_function(pdf, 3, 2)))

    # Stitching: the second sub-function takes two inputs.
    shading(folder, "sh2_stitch_bad.pdf", lambda pdf: axial(pdf, pdf.make_indirect(Dictionary(
        FunctionType=3, Domain=Array([0, 1]), Functions=Array([exp_function(pdf, 3), exp_function(pdf, 3, 2)]),
        Bounds=Array([0.5]), Encode=Array([0, 1, 0, 1])))))
    shading(folder, "sh2_stitch_counts.pdf", lambda pdf: axial(pdf, pdf.make_indirect(Dictionary(
        FunctionType=3, Domain=Array([0, 1]), Functions=Array([exp_function(pdf, 3), exp_function(pdf, 3)]),
        Bounds=Array([0.5, 0.7]), Encode=Array([0, 1, 0, 1])))))

    # Patterns: shading patterns with their graphics state, an unknown type, tiling
    # patterns coloured and uncoloured painting in DeviceRGB.
    d = Doc("rgb")
    d.resource("Pattern", "P0", d.pdf.make_indirect(Dictionary(
        PatternType=2, Shading=axial(d.pdf, exp_function(d.pdf, 3)),
        ExtGState=Dictionary(Type=Name.ExtGState, CA=0.5))))
    d.content(b"/Pattern cs /P0 scn 0 0 1 1 re f\n")
    d.save(folder, "pattern_shading.pdf")
    d = Doc("rgb")
    d.resource("Pattern", "P0", d.pdf.make_indirect(Dictionary(PatternType=3)))
    d.content(b"/Pattern cs /P0 scn 0 0 1 1 re f\n")
    d.save(folder, "pattern_type3.pdf")
    for paint, name in ((1, "pattern_tiling_coloured.pdf"), (2, "pattern_tiling_uncoloured.pdf")):
        d = Doc("rgb")
        p = Stream(d.pdf, b"/G0 gs 1 0 0 rg 0 0 5 5 re f\n")
        p.PatternType = 1
        p.PaintType = paint
        p.TilingType = 1
        p.BBox = Array([0, 0, 10, 10])
        p.XStep = 10
        p.YStep = 10
        p.Matrix = Array([2, 0, 0, 2, 0, 0])
        p.Resources = Dictionary(ExtGState=Dictionary(G0=Dictionary(Type=Name.ExtGState, ca=0.5)))
        d.resource("Pattern", "P0", d.pdf.make_indirect(p))
        # Only selected, not painted with: what the page flags show comes from the pattern.
        d.content(b"/Pattern cs /P0 scn\n" if paint == 1 else b"[/Pattern /DeviceGray] cs 0.5 /P0 scn\n")
        d.save(folder, name)


if __name__ == "__main__":
    main(sys.argv[1])
