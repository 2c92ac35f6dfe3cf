#!/usr/bin/python3
"""Fixtures and checks of image2pdf_sources_test: images whose colours a PDF must keep.

make DIR        DIR/straight.bmp (32-bit BITMAPV5 with straight alpha, as ImageMagick and
                GIMP write it: gray 100 at alpha 128 beside a ramp of alpha over red),
                DIR/float.tif (32-bit IEEE gray, a 0 to 1 ramp, little-endian),
                DIR/float64.tif (the same ramp in 64-bit numbers, big-endian),
                DIR/signed.tif (16-bit signed gray), DIR/anim.gif (three frames of
                64 x 32, 100 ms each, by PIL), DIR/huge.gif (a 35-byte GIF declaring a
                16384 x 16384 screen and image with one pixel of data),
                DIR/pages-65536.tif (a chain of 65536 pages of 1 x 1),
                DIR/adobe.png, adobe.jpg, adobe.tif (saturated colours tagged with
                icc-profiles-free's compatibleWithAdobeRGB1998.icc, by PIL; expected: the
                pixels taken to sRGB by littleCMS),
                DIR/*.expected.png the pixels each shows over white (anim.gif: its first
                frame)
spaces PDF      the colour space family of each page's image, and "same" when an
                ICC-based one holds icc-profiles-free's Adobe RGB profile's bytes
compare A B [T] the number of pixels of two RGB images whose channels differ by more than
                T (4), or "size WxH WxH"; A, when ten times B's size, is sampled at the
                centres of B's pixels
"""
import struct
import sys
import zlib

W, H = 64, 32


def png(path, w, h, rgb):
    raw = b"".join(b"\0" + bytes(rgb[y * w * 3:(y + 1) * w * 3]) for y in range(h))

    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
    open(path, "wb").write(data)


def over_white(c, a):
    return (c * a + 255 * (255 - a) + 127) // 255


def straight_bmp(d):
    # Left half gray 100 at alpha 128; right half red 200 with alpha rising left to right.
    pixels = []
    for y in range(H):
        for x in range(W):
            if x < W // 2:
                pixels.append((100, 100, 100, 128))
            else:
                pixels.append((200, 0, 0, (x - W // 2) * 255 // (W // 2 - 1)))
    header = struct.pack("<IiiHHIIiiII", 124, W, -H, 1, 32, 3, W * H * 4, 3780, 3780, 0, 0)
    header += struct.pack("<IIII", 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    header += b"BGRs" + bytes(36) + bytes(12) + struct.pack("<IIII", 4, 0, 0, 0)
    assert len(header) == 124
    body = b"".join(struct.pack("BBBB", b, g, r, a) for r, g, b, a in pixels)
    offset = 14 + len(header)
    open(d + "/straight.bmp", "wb").write(b"BM" + struct.pack("<IHHI", offset + len(body), 0, 0, offset) + header + body)
    png(d + "/straight.bmp.expected.png", W, H,
        [over_white(c, p[3]) for p in pixels for c in p[:3]])


def tiff(path, order, bits, fmt, samples):
    """One gray strip, uncompressed, with SampleFormat fmt."""
    pack = {(32, 3): "f", (64, 3): "d", (16, 2): "h"}[(bits, fmt)]
    data = b"".join(struct.pack(order + pack, v) for v in samples)
    entries = [(256, 3, W), (257, 3, H), (258, 3, bits), (259, 3, 1), (262, 3, 1), (273, 4, 8),
               (277, 3, 1), (278, 3, H), (279, 4, len(data)), (339, 3, fmt)]
    out = bytearray(b"II" if order == "<" else b"MM")
    out += struct.pack(order + "HI", 42, 8 + len(data))
    out += data
    out += struct.pack(order + "H", len(entries))
    for tag, typ, value in entries:
        if typ == 3:
            out += struct.pack(order + "HHIHH", tag, typ, 1, value, 0)
        else:
            out += struct.pack(order + "HHII", tag, typ, 1, value)
    out += struct.pack(order + "I", 0)
    open(path, "wb").write(bytes(out))


def chain(path, pages):
    """pages 1 x 1 gray pages, each directory followed by the next."""
    out = bytearray(b"II*\0" + struct.pack("<I", 8))
    size = 2 + 9 * 12 + 4 + 2
    for i in range(pages):
        here = 8 + size * i
        entries = [(256, 3, 1), (257, 3, 1), (258, 3, 8), (259, 3, 1), (262, 3, 1), (273, 4, here + size - 2),
                   (277, 3, 1), (278, 3, 1), (279, 4, 1)]
        out += struct.pack("<H", len(entries))
        for tag, typ, value in entries:
            out += struct.pack("<HHII", tag, typ, 1, value)
        out += struct.pack("<I", here + size if i + 1 < pages else 0)
        out += bytes([(i * 37) & 255, 0])
    open(path, "wb").write(bytes(out))


ADOBE = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc"


def tagged(d):
    from PIL import Image, ImageCms
    icc = open(ADOBE, "rb").read()
    im = Image.new("RGB", (W, H))
    im.putdata([(x * 4, 255 - y * 8, (x * 2 + y * 4) % 256) for y in range(H) for x in range(W)])
    to_srgb = ImageCms.buildTransform(ImageCms.ImageCmsProfile(ADOBE), ImageCms.createProfile("sRGB"), "RGB", "RGB",
                                      renderingIntent=ImageCms.Intent.RELATIVE_COLORIMETRIC)
    for name, options in (("adobe.png", {}), ("adobe.jpg", {"quality": 95}), ("adobe.tif", {})):
        im.save(d + "/" + name, icc_profile=icc, **options)
        pixels = ImageCms.applyTransform(Image.open(d + "/" + name).convert("RGB"), to_srgb)
        png(d + "/" + name + ".expected.png", W, H, [c for p in pixels.getdata() for c in p])


def make(d):
    tagged(d)
    chain(d + "/pages-65536.tif", 65536)
    straight_bmp(d)
    ramp = [x / (W - 1) for y in range(H) for x in range(W)]
    tiff(d + "/float.tif", "<", 32, 3, ramp)
    tiff(d + "/float64.tif", ">", 64, 3, ramp)
    expected = [int(v * 255 + 0.5) for v in ramp for _ in range(3)]
    png(d + "/float.tif.expected.png", W, H, expected)
    png(d + "/float64.tif.expected.png", W, H, expected)
    tiff(d + "/signed.tif", "<", 16, 2, [x * 500 - 16000 for y in range(H) for x in range(W)])

    from PIL import Image
    frames = []
    for k in range(3):
        im = Image.new("RGB", (W, H))
        im.putdata([((x * 4 + k * 80) % 256, y * 8, 255 - k * 100) for y in range(H) for x in range(W)])
        frames.append(im.quantize(64, dither=Image.Dither.NONE))
    frames[0].save(d + "/anim.gif", save_all=True, append_images=frames[1:], duration=100, loop=0)
    first = Image.open(d + "/anim.gif").convert("RGB")
    png(d + "/anim.gif.expected.png", W, H, [c for p in first.getdata() for c in p])
    open(d + "/huge.gif", "wb").write(b"GIF89a\x00\x40\x00\x40\x80\0\0" + bytes([0, 0, 0, 255, 255, 255]) +
                                      b",\0\0\0\0\x00\x40\x00\x40\0\x02\x02\x4c\x01\0;")


def compare(a, b, tolerance="4"):
    from PIL import Image
    x = Image.open(a).convert("RGB")
    y = Image.open(b).convert("RGB")
    if x.size == (y.size[0] * 10, y.size[1] * 10):
        x = x.resize(y.size, Image.NEAREST)
    if x.size != y.size:
        print("size %dx%d %dx%d" % (x.size + y.size))
        return
    t = int(tolerance)
    print(sum(1 for s, u in zip(x.getdata(), y.getdata()) if max(abs(p - q) for p, q in zip(s, u)) > t))


def spaces(path):
    import pikepdf
    pdf = pikepdf.open(path)
    out = []
    for page in pdf.pages:
        for name in page.Resources.XObject.keys():
            space = page.Resources.XObject[name].ColorSpace
            if isinstance(space, pikepdf.Array) and space[0] == pikepdf.Name.ICCBased:
                same = space[1].read_bytes() == open(ADOBE, "rb").read()
                out.append("ICCBased " + ("same" if same else "other"))
            else:
                out.append(str(space))
    print(" ".join(out))


if __name__ == "__main__":
    {"make": make, "compare": compare, "spaces": spaces}[sys.argv[1]](*sys.argv[2:])
