#!/usr/bin/env python3
"""Writes a picture's pixels as Pillow (python3-pil) decodes it: "WIDTH HEIGHT\\n", then R, G, B, A bytes per pixel,
rows top to bottom. Usage: pillow_pixels.py FILE [FRAME]. Transparency is kept as alpha; 16-bit samples are cut
to their high byte, as Pillow itself does for colour PNGs."""
import sys

from PIL import Image


def rgba(image):
    if image.mode in ("I", "I;16", "I;16B", "I;16L"):
        # 16-bit grey: Pillow would clip instead of scaling when converting.
        grey = bytes((value >> 8) & 0xFF for value in image.getdata())
        image = Image.frombytes("L", image.size, grey)
    return image.convert("RGBA")


def main():
    image = Image.open(sys.argv[1])
    if len(sys.argv) > 2:
        image.seek(int(sys.argv[2]))
    pixels = rgba(image)
    out = sys.stdout.buffer
    out.write(b"%d %d\n" % pixels.size)
    out.write(pixels.tobytes())


if __name__ == "__main__":
    main()
