#!/usr/bin/python3
"""Pillow as the peer of the GIF tests (Debian's python3-pil; run with /usr/bin/python3).

  write RAW PALETTE WIDTH HEIGHT OUT [interlace] [transparency=N]
        the colour indices in RAW (top row first) and the RGB triples in PALETTE
        become a one-frame GIF written by Pillow
  read GIF OUT
        the colour indices of the first frame, top row first, into OUT
  frames GIF OUT
        every frame composited as Pillow shows it, RGB, frame after frame, into OUT
"""
import sys

from PIL import Image, ImageSequence


def write(raw, palette, width, height, out, *options):
    with open(raw, "rb") as f:
        image = Image.frombytes("P", (width, height), f.read())
    with open(palette, "rb") as f:
        image.putpalette(f.read())
    kwargs = {"optimize": False}
    for option in options:
        if option == "interlace":
            kwargs["interlace"] = True
        elif option.startswith("transparency="):
            kwargs["transparency"] = int(option.split("=")[1])
    image.save(out, **kwargs)


def read(path, out):
    image = Image.open(path)
    if image.mode != "P" and image.mode != "L":
        raise SystemExit("not a palette image: %s" % image.mode)
    with open(out, "wb") as f:
        f.write(image.tobytes())


def frames(path, out):
    with open(out, "wb") as f:
        for frame in ImageSequence.Iterator(Image.open(path)):
            f.write(frame.convert("RGB").tobytes())


def main():
    mode = sys.argv[1]
    if mode == "write":
        write(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]), sys.argv[6], *sys.argv[7:])
    elif mode == "read":
        read(sys.argv[2], sys.argv[3])
    elif mode == "frames":
        frames(sys.argv[2], sys.argv[3])
    else:
        raise SystemExit("unknown mode " + mode)


if __name__ == "__main__":
    main()
