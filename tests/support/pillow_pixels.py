#!/usr/bin/env python3
"""Writes a picture's pixels as Pillow (python3-pil) decodes it: "WIDTH HEIGHT\\n", then R, G, B, A bytes per pixel,
rows top to bottom. Usage: pillow_pixels.py FILE [FRAME [PROFILE]]. Transparency is kept as alpha; 16-bit samples
are cut to their high byte, as Pillow itself does for colour PNGs. With PROFILE the colours are converted to sRGB by
ImageCms (Little CMS, relative colorimetric) from that ICC file, or from the file's own profile when PROFILE is
"embedded"."""
import io
import sys

from PIL import Image, ImageCms


def rgba(image):
    if image.mode in ("I", "I;16", "I;16B", "I;16L"):
        # 16-bit grey: Pillow would clip instead of scaling when converting.
        grey = bytes((value >> 8) & 0xFF for value in image.getdata())
        image = Image.frombytes("L", image.size, grey)
    return image.convert("RGBA")


def to_srgb(image, profile):
    if profile == "embedded":
        source = ImageCms.ImageCmsProfile(io.BytesIO(image.info["icc_profile"]))
    else:
        source = ImageCms.ImageCmsProfile(profile)
    alpha = image.getchannel("A") if image.mode in ("RGBA", "LA") else None
    base = image.convert("L" if image.mode in ("L", "LA") else "RGB")
    converted = ImageCms.profileToProfile(base, source, ImageCms.createProfile("sRGB"),
                                          renderingIntent=ImageCms.Intent.RELATIVE_COLORIMETRIC, outputMode="RGB")
    converted = converted.convert("RGBA")
    if alpha is not None:
        converted.putalpha(alpha)
    return converted


def main():
    image = Image.open(sys.argv[1])
    if len(sys.argv) > 2:
        image.seek(int(sys.argv[2]))
    pixels = to_srgb(image, sys.argv[3]) if len(sys.argv) > 3 else rgba(image)
    out = sys.stdout.buffer
    out.write(b"%d %d\n" % pixels.size)
    out.write(pixels.tobytes())


if __name__ == "__main__":
    main()
