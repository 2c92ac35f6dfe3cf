"""Object-stamp fixtures for the stamp appearance tests, made with pikepdf.

base.pdf: one blank page of 612 by 792 whose resources hold (undrawn) an 8 by 4 RGB image
/Im0 and a 50 by 25 form /Fm0 (a blue rectangle with an orange one inside), for stamps to
be made of them. placed.pdf: the same page drawing the image on [100 300 300 400] and the
form scaled by 4 from (100, 500), where the stamps are put.
"""
import sys

import pikepdf

PLACED = b"q 200 0 0 100 100 300 cm /Im0 Do Q\nq 4 0 0 4 100 500 cm /Fm0 Do Q\n"


def image(pdf):
    data = bytearray()
    for y in range(4):
        for x in range(8):
            data += bytes((x * 32, y * 64, 255 - x * 32))
    return pdf.make_stream(bytes(data), Type=pikepdf.Name.XObject, Subtype=pikepdf.Name.Image, Width=8, Height=4,
                           ColorSpace=pikepdf.Name.DeviceRGB, BitsPerComponent=8)


def form(pdf):
    return pdf.make_stream(b"0 0 1 rg 0 0 50 25 re f 1 0.5 0 rg 10 5 30 15 re f\n", Type=pikepdf.Name.XObject,
                           Subtype=pikepdf.Name.Form, BBox=[0, 0, 50, 25])


def page(content):
    pdf = pikepdf.new()
    resources = pikepdf.Dictionary(XObject=pikepdf.Dictionary(Im0=image(pdf), Fm0=form(pdf)))
    pdf.add_blank_page(page_size=(612, 792))
    pdf.pages[0].Resources = resources
    pdf.pages[0].Contents = pdf.make_stream(content)
    return pdf


def main(folder):
    page(b"").save(folder + "/base.pdf")
    page(PLACED).save(folder + "/placed.pdf")


if __name__ == "__main__":
    main(sys.argv[1])
