"""JPEG 2000 images with and without an opacity channel, made by OpenJPEG from PNG
files that PIL writes, in one PDF of a page per image, each painted 1:1 on a page of
its size. Writes into the folder given:

  rgba.png, rgba.jp2, rgba.j2k   the RGBA source and its JP2 file and raw codestream
  rgb.png, rgb.jp2               the RGB source and its JP2 file
  rgba.colour, rgba.alpha        the source's colour and alpha samples, interleaved
  images.pdf                     the pages, in the order of the index
  index                          one line per image: name, object number, page, width,
                                 height
"""
import os
import subprocess
import sys

from PIL import Image

folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)


def path(name):
    return os.path.join(folder, name)


W, H = 23, 17
rgba = Image.new("RGBA", (W, H))
for y in range(H):
    for x in range(W):
        alpha = 255 if x < 3 else 0 if x >= W - 3 else (x * 37 + y * 11) % 256
        rgba.putpixel((x, y), ((x * 11) % 256, (y * 15) % 256, (x * y * 7) % 256, alpha))
rgba.save(path("rgba.png"))
rgb = rgba.convert("RGB")
rgb.save(path("rgb.png"))
data = rgba.tobytes()
with open(path("rgba.colour"), "wb") as f:
    f.write(b"".join(data[i:i + 3] for i in range(0, len(data), 4)))
with open(path("rgba.alpha"), "wb") as f:
    f.write(data[3::4])

for source, target in (("rgba.png", "rgba.jp2"), ("rgba.png", "rgba.j2k"), ("rgb.png", "rgb.jp2")):
    subprocess.run(["opj_compress", "-n", "3", "-i", path(source), "-o", path(target)], check=True,
                   stdout=subprocess.DEVNULL)


def read(name):
    with open(path(name), "rb") as f:
        return f.read()


# name, file, extra dictionary entries
images = [
    ("alpha", "rgba.jp2", "/SMaskInData 1"),
    ("alpha-bpc", "rgba.jp2", "/SMaskInData 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB"),
    ("raw", "rgba.j2k", "/SMaskInData 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB"),
    ("opaque", "rgb.jp2", ""),
    ("opaque-zero", "rgb.jp2", "/SMaskInData 0"),
    ("alpha-off", "rgba.jp2", "/SMaskInData 0"),
    ("alpha-bpc16", "rgba.jp2", "/SMaskInData 1 /BitsPerComponent 16"),
    ("alpha-decode", "rgba.jp2", "/SMaskInData 1 /ColorSpace /DeviceRGB /Decode [1 0 1 0 1 0]"),
]

objects = {}
count = 3
page_numbers = []
index = []
for n, (name, file, extra) in enumerate(images):
    image, content, page = count, count + 1, count + 2
    count += 3
    body = read(file)
    objects[image] = (b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /Filter /JPXDecode "
                      b"%s /Length %d >>\nstream\n" % (W, H, extra.encode(), len(body)) + body + b"\nendstream")
    paint = b"q %d 0 0 %d 0 0 cm /Im0 Do Q" % (W, H)
    objects[content] = b"<< /Length %d >>\nstream\n" % len(paint) + paint + b"\nendstream"
    objects[page] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Contents %d 0 R "
                     b"/Resources << /XObject << /Im0 %d 0 R >> >> >>" % (W, H, content, image))
    page_numbers.append(page)
    index.append("%s %d %d %d %d" % (name, image, n + 1, W, H))
objects[1] = b"<< /Type /Catalog /Pages 2 0 R >>"
objects[2] = b"<< /Type /Pages /Count %d /Kids [%s] >>" % (
    len(page_numbers), b" ".join(b"%d 0 R" % p for p in page_numbers))

out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
offsets = {}
for number in sorted(objects):
    offsets[number] = len(out)
    out += b"%d 0 obj\n" % number + objects[number] + b"\nendobj\n"
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % count
for number in range(1, count):
    out += b"%010d 00000 n \n" % offsets[number]
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (count, xref)
with open(path("images.pdf"), "wb") as f:
    f.write(out)
with open(path("index"), "w") as f:
    f.write("\n".join(index) + "\n")
