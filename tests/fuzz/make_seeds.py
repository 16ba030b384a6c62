#!/usr/bin/env python3
"""Writes the small seed corpus of every fuzz target into OUTDIR/<target>/ (deterministic)."""
import io
import os
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import icc_profiles  # noqa: E402  (Little CMS through ctypes)
from heif_meta import edited as heif_edited  # noqa: E402
from heif_properties import heif_turned, heif_with_property, imir, irot  # noqa: E402

GHOSTSCRIPT_ICC = "/usr/share/color/icc/ghostscript/"


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8"))


def ppm(width, height):
    pixels = bytearray()
    for y in range(height):
        for x in range(width):
            pixels += bytes(((x * 255) // max(width - 1, 1), (y * 255) // max(height - 1, 1), ((x // 4 + y // 4) % 2) * 200))
    return b"P6\n%d %d\n255\n" % (width, height) + bytes(pixels)


def jpeg_seeds(folder):
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "in.ppm")
        with open(source, "wb") as f:
            f.write(ppm(48, 32))
        variants = {
            "baseline.jpg": ["-quality", "80"],
            "progressive.jpg": ["-quality", "80", "-progressive"],
            "grey.jpg": ["-quality", "80", "-grayscale"],
            "restart.jpg": ["-quality", "50", "-restart", "1"],
            "sample444.jpg": ["-quality", "90", "-sample", "1x1"],
        }
        for name, options in variants.items():
            out = subprocess.run(["cjpeg", *options, source], check=True, capture_output=True).stdout
            write(folder, name, out)
            if name == "baseline.jpg":
                write(folder, "truncated.jpg", out[: len(out) // 2])


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png_scanlines(width, height, row_bytes, interlaced):
    """Unfiltered scanlines; row_bytes(y, xs) gives the bytes of the pixels at columns xs of row y."""
    raw = bytearray()
    if not interlaced:
        for y in range(height):
            raw += b"\x00" + row_bytes(y, range(width))
        return bytes(raw)
    for x0, y0, dx, dy in ((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)):
        if x0 >= width:
            continue
        for y in range(y0, height, dy):
            raw += b"\x00" + row_bytes(y, range(x0, width, dx))
    return bytes(raw)


def png_file(width, height, depth, colour, raw, before=(), after=(), interlaced=False, idat=None):
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 1 if interlaced else 0)
    out = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr)
    out += b"".join(before)
    out += png_chunk(b"IDAT", idat if idat is not None else zlib.compress(raw, 9))
    out += b"".join(after)
    return out + png_chunk(b"IEND", b"")


def text(key, value):
    return png_chunk(b"tEXt", key.encode() + b"\x00" + value.encode("latin-1"))


def ztext(key, value):
    return png_chunk(b"zTXt", key.encode() + b"\x00\x00" + zlib.compress(value, 9))


def itext(key, value):
    return png_chunk(b"iTXt", key.encode() + b"\x00\x00\x00\x00\x00" + value.encode("utf-8"))


def thumbnail_seeds(folder):
    """Cache entries describing file:///photos/a%20b.jpg at mtime 1700000000, size 12345, as the fuzz target
    expects, in every PNG layout, and broken ones."""
    keys = [text("Thumb::URI", "file:///photos/a%20b.jpg"), text("Thumb::MTime", "1700000000")]
    w, h = 20, 14

    def rgba(y, xs):
        return b"".join(bytes((x * 12, y * 18, 200, 255 if x % 3 else 128)) for x in xs)

    def rgb(y, xs):
        return b"".join(bytes((x * 12, y * 18, 90)) for x in xs)

    rgb_png = png_file(w, h, 8, 2, png_scanlines(w, h, rgb, False), keys)
    write(folder, "rgb.png", rgb_png)
    write(folder, "rgba_keys_after_pixels.png", png_file(w, h, 8, 6, png_scanlines(w, h, rgba, False), (), keys))
    write(folder, "rgba_interlaced.png", png_file(w, h, 8, 6, png_scanlines(w, h, rgba, True), keys, interlaced=True))
    palette = [png_chunk(b"PLTE", bytes((255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255))), png_chunk(b"tRNS", b"\xff\x80")]

    def indices(y, xs):  # 2 bits per pixel
        values = [(x + y) % 4 for x in xs]
        values += [0] * (-len(values) % 4)
        return bytes((a << 6) | (b << 4) | (c << 2) | d for a, b, c, d in zip(*[iter(values)] * 4))

    write(folder, "palette_2bit.png", png_file(w, h, 2, 3, png_scanlines(w, h, indices, False), palette + keys))

    def grey16(y, xs):
        return b"".join(struct.pack(">H", (x * 3000 + y * 700) & 0xFFFF) for x in xs)

    write(folder, "grey16.png", png_file(w, h, 16, 0, png_scanlines(w, h, grey16, False),
                                         keys + [ztext("Thumb::Size", b"12345"), itext("Thumb::Mime", "image/jpeg")]))

    def grey_alpha(y, xs):
        return b"".join(bytes((x * 12, y * 18)) for x in xs)

    write(folder, "grey_alpha.png", png_file(w, h, 8, 4, png_scanlines(w, h, grey_alpha, False), keys))
    write(folder, "large_256.png", png_file(256, 192, 8, 2, png_scanlines(256, 192, lambda y, xs: b"".join(
        bytes((x // 16 * 16, y // 16 * 16, 60)) for x in xs), False), keys))
    write(folder, "truncated.png", rgb_png[: len(rgb_png) // 2])
    bad_crc = bytearray(rgb_png)
    bad_crc[-13] ^= 0x40  # the IDAT chunk's CRC
    write(folder, "bad_crc.png", bytes(bad_crc))
    write(folder, "huge_ihdr.png", png_file(60000, 60000, 8, 6, b"\x00" * 4096, keys))
    # One pixel followed by 16 MB of zeros in the same deflate stream: a reader must not inflate past the image.
    bomb = zlib.compressobj(9)
    stream = bomb.compress(b"\x00\x10\x20\x30")
    for _ in range(16):
        stream += bomb.compress(b"\x00" * (1 << 20))
    stream += bomb.flush()
    write(folder, "idat_bomb.png", png_file(1, 1, 8, 2, b"", keys, idat=stream))
    write(folder, "giant_text.png", png_file(w, h, 8, 2, png_scanlines(w, h, rgb, False),
                                             keys + [text("Comment", "c" * 60000), ztext("Bomb", b"b" * (1 << 22))]))
    write(folder, "many_chunks.png", png_file(w, h, 8, 2, png_scanlines(w, h, rgb, False),
                                              keys + [text("Filler", str(i)) for i in range(200)]))
    write(folder, "other_mtime.png", png_file(w, h, 8, 2, png_scanlines(w, h, rgb, False),
                                              [keys[0], text("Thumb::MTime", "1700000001")]))
def png_rgba(width, height, translucent):
    """A PNG of a gradient, its alpha running from clear to opaque when translucent."""
    def row(y, xs):
        return b"".join(bytes(((x * 255) // (width - 1), (y * 255) // (height - 1), ((x // 4 + y // 4) % 2) * 200,
                               (x * 255) // (width - 1) if translucent else 255)) for x in xs)
    return png_file(width, height, 8, 6, png_scanlines(width, height, row, False))


def tiff_orientation(orientation):
    """The TIFF part of a camera's Exif block (what follows "Exif\0\0" in a JPEG)."""
    return camera_exif(b"MM", orientation)[6:]


def photo_png_seeds(folder):
    """PNG photos: every layout the thumbnail cache seeds have, plus what photos bring: an eXIf orientation before
    or after the pixels, transparency, a size past the fuzz target's pixel cap."""
    thumbnail_seeds(folder)
    w, h = 24, 16

    def rgb(y, xs):
        return b"".join(bytes((x * 10, y * 15, 90)) for x in xs)

    pixels = png_scanlines(w, h, rgb, False)
    write(folder, "exif_before.png", png_file(w, h, 8, 2, pixels, [png_chunk(b"eXIf", tiff_orientation(6))]))
    write(folder, "exif_after.png", png_file(w, h, 8, 2, pixels, (), [png_chunk(b"eXIf", tiff_orientation(8))]))
    write(folder, "exif_broken.png", png_file(w, h, 8, 2, pixels, [png_chunk(b"eXIf", b"XX\0*garbage")]))
    write(folder, "translucent.png", png_rgba(32, 20, True))
    write(folder, "over_cap.png", png_file(2100, 2000, 8, 2, b"\x00" * 64))

    def rgba16(y, xs):
        return b"".join(struct.pack(">HHHH", x * 2800, y * 4000, 40000, (x * 65535) // (w - 1)) for x in xs)

    write(folder, "rgba16_interlaced.png", png_file(w, h, 16, 6, png_scanlines(w, h, rgba16, True), interlaced=True))


def tool(*args):
    subprocess.run(list(args), check=True, capture_output=True)


def le(value, size):
    return value.to_bytes(size, "little")


def webp_vp8x(width, height, flags=0, chunks=b""):
    """A WebP of an extended header (canvas width x height) and the given chunks."""
    vp8x = b"VP8X" + le(10, 4) + le(flags, 4) + le(width - 1, 3) + le(height - 1, 3)
    body = b"WEBP" + vp8x + chunks
    return b"RIFF" + le(len(body), 4) + body


def photo_webp_seeds(folder):
    """WebP photos made by libwebp's own tools: lossy and lossless, with and without alpha, an animation, an EXIF
    orientation; and broken ones."""
    with tempfile.TemporaryDirectory() as tmp:
        def path(name):
            return os.path.join(tmp, name)

        with open(path("opaque.png"), "wb") as f:
            f.write(png_rgba(48, 32, False))
        with open(path("translucent.png"), "wb") as f:
            f.write(png_rgba(48, 32, True))
        with open(path("exif.bin"), "wb") as f:
            f.write(tiff_orientation(6))
        tool("cwebp", "-quiet", "-q", "60", path("opaque.png"), "-o", path("lossy.webp"))
        tool("cwebp", "-quiet", "-lossless", path("opaque.png"), "-o", path("lossless.webp"))
        tool("cwebp", "-quiet", "-q", "60", path("translucent.png"), "-o", path("alpha_lossy.webp"))
        tool("cwebp", "-quiet", "-lossless", path("translucent.png"), "-o", path("alpha_lossless.webp"))
        tool("img2webp", "-loop", "0", "-lossy", "-d", "100", path("translucent.png"), "-lossless", "-d", "100",
             path("opaque.png"), "-o", path("animated.webp"))
        tool("webpmux", "-set", "exif", path("exif.bin"), path("lossy.webp"), "-o", path("exif.webp"))
        for name in ("lossy", "lossless", "alpha_lossy", "alpha_lossless", "animated", "exif"):
            with open(path(name + ".webp"), "rb") as f:
                data = f.read()
            write(folder, name + ".webp", data)
            if name in ("lossy", "animated"):
                write(folder, name + "_truncated.webp", data[: len(data) // 2])
    write(folder, "canvas_only.webp", webp_vp8x(48, 32))
    write(folder, "over_cap_canvas.webp", webp_vp8x(16384, 16384))
    write(folder, "exif_flag_without_chunk.webp", webp_vp8x(48, 32, 0x08))


def with_ispe(heif, width, height):
    """Every ispe property's size replaced, in place."""
    data = bytearray(heif)
    at = data.find(b"ispe")
    while at >= 0:
        data[at + 8:at + 16] = width.to_bytes(4, "big") + height.to_bytes(4, "big")
        at = data.find(b"ispe", at + 4)
    return bytes(data)


def photo_heif_seeds(folder):
    """HEIC and AVIF photos made by libheif's own encoder: plain, with a thumbnail, with alpha, 10 bits, lossless,
    with an Exif orientation; turned and mirrored by rotation and mirror properties added here; and broken ones."""
    with tempfile.TemporaryDirectory() as tmp:
        def path(name):
            return os.path.join(tmp, name)

        with open(path("opaque.png"), "wb") as f:
            f.write(png_rgba(64, 48, False))
        with open(path("translucent.png"), "wb") as f:
            f.write(png_rgba(64, 48, True))

        def deep(y, xs):
            return b"".join(struct.pack(">HHH", x * 1000, y * 1300, 30000) for x in xs)

        with open(path("deep.png"), "wb") as f:
            f.write(png_file(64, 48, 16, 2, png_scanlines(64, 48, deep, False)))
        with open(path("in.ppm"), "wb") as f:
            f.write(ppm(64, 48))
        jpeg = subprocess.run(["cjpeg", "-quality", "80", path("in.ppm")], check=True, capture_output=True).stdout
        app1 = b"Exif\0\0" + tiff_orientation(6)
        with open(path("exif6.jpg"), "wb") as f:
            f.write(jpeg[:2] + b"\xff\xe1" + (len(app1) + 2).to_bytes(2, "big") + app1 + jpeg[2:])
        made = {
            "plain.heic": ["-q", "30", "--no-alpha", path("opaque.png")],
            "thumbnail.heic": ["-q", "30", "--no-alpha", "-t", "24", path("opaque.png")],
            "alpha.heic": ["-q", "30", path("translucent.png")],
            "ten_bit.heic": ["-q", "30", "-b", "10", path("deep.png")],
            "lossless.heic": ["-L", "-p", "chroma=444", "--no-alpha", path("opaque.png")],
            "exif6.heic": ["-q", "30", path("exif6.jpg")],
            "plain.avif": ["-A", "-q", "30", "--no-alpha", path("opaque.png")],
        }
        for name, args in made.items():
            tool("heif-enc", *args, "-o", path(name))
            with open(path(name), "rb") as f:
                write(folder, name, f.read())
        with open(path("plain.heic"), "rb") as f:
            plain = f.read()
        with open(path("plain.avif"), "rb") as f:
            avif = f.read()
    write(folder, "rotated.heic", heif_with_property(plain, irot(3)))
    write(folder, "mirrored.heic", heif_with_property(plain, imir(1)))
    write(folder, "rotated_mirrored.heic", heif_with_property(heif_with_property(plain, irot(1)), imir(0)))
    write(folder, "rotated.avif", heif_with_property(avif, irot(2)))
    write(folder, "over_cap.heic", with_ispe(plain, 2100, 2000))
    write(folder, "past_the_side_limit.heic", with_ispe(plain, 40000, 64))
    write(folder, "truncated.heic", plain[: len(plain) // 2])
    write(folder, "brand_only.heic", plain[:32])
    # A phone's grid of HEVC tiles (its boxes and first tiles; the runs read at most 64 KB), as shot and turned.
    phone = phone_photo()
    write(folder, "phone_grid.heic", phone[:65536])
    write(folder, "phone_grid_turned.heic", heif_turned(heif_with_property(phone, imir(1)), 1)[:65536])


def phone_photo():
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "heic-iphone7.heic"), "rb") as f:
        return f.read()


def heif_grid_seeds(folder):
    """Whole HEIF files for the phone grid reader, made from the iPhone photo by editing its boxes (heif_meta.py):
    its first 64 KB; small grids of its tiles; and the same with the boxes said again or otherwise, valid or not, for
    the runs to mutate: 15-bit property indices, a second ipma entry and box, repeated iloc entries and extents,
    locations past the file, tiles named many times."""
    phone = phone_photo()
    write(folder, "phone.heic", phone[:65536])
    grid = heif_edited(phone, ["grid=2x2:1,2,9,10", "compact"])  # the photo's top left corner
    write(folder, "grid_2x2.heic", grid)
    write(folder, "grid_1x1.heic", heif_edited(phone, ["grid=1x1:1", "compact"]))
    write(folder, "grid_turned.heic", heif_turned(grid, 1))
    write(folder, "grid_one_tile_six_times.heic", heif_edited(phone, ["grid=2x3:1,1,1,1,1,1", "compact"]))
    write(folder, "grid_two_tiles_crossed.heic", heif_edited(phone, ["grid=2x2:1,2,2,1", "compact"]))
    edits = {
        "ipma_wide": ["ipma-wide"],
        "ipma_entry_again": ["ipma-entry=1:3,1,2"],
        "ipma_entry_again_wide": ["ipma-wide", "ipma-entry=1:3,1,2"],
        "ipma_box_again": ["ipma-box=1:3,1,2"],
        "ipma_box_again_wide": ["ipma-box=1:3,1,2:wide"],
        "ipma_entry_past_list": ["ipma-entry=1:9"],
        "ipma_entry_largest": ["ipma-entry=1:32767"],
        "ipma_box_past_list": ["ipma-box=1:9"],
        "ipma_box_largest": ["ipma-box=1:32767"],
        "iloc_grid_again": ["iloc-repeat=primary:3"],
        "iloc_tile_again": ["iloc-repeat=1:3"],
        "iloc_tile_again_spanning": ["iloc-repeat=1:4:4"],
        "extents_repeated": ["extents=1:20"],
        "extent_past_file": ["extent-past=1"],
        "extent_past_idat": ["extent-past=primary"],
        "extent_wraps": ["base-wrap=1"],
        "dimg_again": ["iref-again=primary"],
        "infe_again": ["infe-before=1:mime"],
        "irot_again": ["property=primary:irot:01"],
    }
    for name, edit in edits.items():
        write(folder, "grid_2x2_%s.heic" % name, heif_edited(grid, edit))


def exif_payload(order, entries, next_ifd=0, data=b"", ifd0=8):
    """APP1 payload: "Exif\\0\\0", a TIFF header ("II" or "MM") and IFD0 at TIFF offset ifd0 (entries as
    (tag, type, count, value); a single SHORT sits in the first two bytes of its value field), then data."""
    e = "<" if order == b"II" else ">"
    tiff = order + struct.pack(e + "HI", 42, ifd0)
    tiff += struct.pack(e + "H", len(entries))
    for tag, kind, count, value in entries:
        field = struct.pack(e + "HH", value, 0) if kind == 3 and count == 1 else struct.pack(e + "I", value)
        tiff += struct.pack(e + "HHI", tag, kind, count) + field
    tiff += struct.pack(e + "I", next_ifd) + data
    return b"Exif\0\0" + tiff


def camera_exif(order, orientation):
    """A camera's IFD0: Make, Orientation, X/YResolution (stored after the IFD), ResolutionUnit."""
    e = "<" if order == b"II" else ">"
    data_at = 8 + 2 + 5 * 12 + 4
    data = b"Canon\0" + struct.pack(e + "IIII", 72, 1, 72, 1)
    entries = [(0x010F, 2, 6, data_at), (0x0112, 3, 1, orientation), (0x011A, 5, 1, data_at + 6),
               (0x011B, 5, 1, data_at + 14), (0x0128, 3, 1, 2)]
    return exif_payload(order, entries, 0, data)


def exif_seeds(folder):
    for order, name in ((b"II", "intel"), (b"MM", "motorola")):
        for orientation in range(1, 9):
            write(folder, "%s-%d" % (name, orientation), camera_exif(order, orientation))
        good = camera_exif(order, 6)
        for cut in (8, 14, 20, 30, 40, 60):
            write(folder, "%s-truncated-%d" % (name, cut), good[:cut])
        e = "<" if order == b"II" else ">"
        only = [(0x0112, 3, 1, 6)]
        write(folder, "%s-ifd0-outside" % name, exif_payload(order, only, ifd0=0x7FFFFFF0))
        write(folder, "%s-ifd0-at-end" % name, exif_payload(order, only, ifd0=8 + 2 + 12 + 4))
        write(folder, "%s-ifd0-at-header" % name, exif_payload(order, only, ifd0=0))
        write(folder, "%s-ifd-loop" % name, exif_payload(order, only, next_ifd=8))
        write(folder, "%s-ifd-loop-no-tag" % name, exif_payload(order, [(0x0128, 3, 1, 2)], next_ifd=8))
        write(folder, "%s-count-absurd" % name, good[:14] + struct.pack(e + "H", 0xFFFF) + good[16:])
        for value in (0, 9, 0xFFFF):
            write(folder, "%s-value-%d" % (name, value), exif_payload(order, [(0x0112, 3, 1, value)]))
        write(folder, "%s-long" % name, exif_payload(order, [(0x0112, 4, 1, 6)]))
        write(folder, "%s-count-2" % name, exif_payload(order, [(0x0112, 3, 2, 6)]))
    write(folder, "xmp", b"http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>")
    write(folder, "header-only", b"Exif\0\0")


def icc_segments(profile, part_bytes):
    """A JPEG's APP2 payloads (without marker and length) carrying profile in parts."""
    parts = [profile[i:i + part_bytes] for i in range(0, len(profile), part_bytes)]
    return [b"ICC_PROFILE\0" + bytes((n + 1, len(parts))) + part for n, part in enumerate(parts)]


def with_segments(jpeg, payloads, marker=0xE2):
    segments = b"".join(bytes((0xFF, marker)) + struct.pack(">H", len(p) + 2) + p for p in payloads)
    return jpeg[:2] + segments + jpeg[2:]


def adobe_exif(index=b"R03", colour_space=0xFFFF):
    """A DCF camera's Exif block saying Adobe RGB: IFD0 -> Exif IFD (ColorSpace) -> interoperability IFD."""
    tiff = b"II*\0" + struct.pack("<I", 8)
    tiff += struct.pack("<H", 1) + struct.pack("<HHII", 0x8769, 4, 1, 26) + struct.pack("<I", 0)
    tiff += struct.pack("<H", 2) + struct.pack("<HHIHH", 0xA001, 3, 1, colour_space, 0)
    tiff += struct.pack("<HHII", 0xA005, 4, 1, 56) + struct.pack("<I", 0)
    tiff += struct.pack("<H", 1) + struct.pack("<HHI", 1, 2, 4) + index[:3] + b"\0" + struct.pack("<I", 0)
    return b"Exif\0\0" + tiff


def profiles():
    """name -> ICC bytes: made by Little CMS, Pillow's sRGB, and Ghostscript's small ones where installed."""
    from PIL import ImageCms
    made = {"p3": icc_profiles.display_p3(), "adobe": icc_profiles.adobe_rgb(), "grey18": icc_profiles.grey(1.8),
            "srgb_pillow": ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes(),
            "lab_pillow": ImageCms.ImageCmsProfile(ImageCms.createProfile("LAB")).tobytes()}
    for name in ("ps_cmyk", "default_gray", "srgb", "a98"):
        path = GHOSTSCRIPT_ICC + name + ".icc"
        if os.path.exists(path):
            with open(path, "rb") as f:
                made["gs_" + name] = f.read()
    return made


def colour_seeds(folder):
    """colour_profile_fuzzer: the first byte chooses the path (see the target)."""
    icc = profiles()
    p3 = icc["p3"]

    def framed(payloads):
        return b"".join(struct.pack(">H", len(p)) + p for p in payloads)

    parts = icc_segments(p3, 200)
    write(folder, "0-one", b"\0" + framed(icc_segments(p3, 65519)))
    write(folder, "0-split", b"\0" + framed(parts))
    write(folder, "0-backwards", b"\0" + framed(parts[::-1]))
    write(folder, "0-missing", b"\0" + framed(parts[:1] + parts[2:]))
    write(folder, "0-twice", b"\0" + framed(parts[:2] + parts[1:]))
    write(folder, "0-cmyk", b"\0" + framed(icc_segments(icc.get("gs_ps_cmyk", p3), 1000)))
    for name, profile in icc.items():
        write(folder, "1-" + name, b"\1" + b"ICC Profile\0\0" + zlib.compress(profile, 9))
        write(folder, "3-" + name, b"\3" + profile)
        write(folder, "3-" + name + "-cut", b"\3" + profile[:len(profile) // 2])
    write(folder, "1-bomb", b"\1" + b"b\0\0" + zlib.compress(b"\0" * (1 << 20), 9))
    write(folder, "1-method", b"\1" + b"b\0\1" + zlib.compress(p3, 9))
    write(folder, "2-adobe", b"\2" + adobe_exif())
    write(folder, "2-r98", b"\2" + adobe_exif(b"R98"))
    write(folder, "2-srgb", b"\2" + adobe_exif(colour_space=1))
    write(folder, "2-camera", b"\2" + camera_exif(b"MM", 6))

    def chromaticities(white, primaries, transfer, gamma):
        values = [*white, *[v for xy in primaries for v in xy], transfer / 65535, gamma / 4]
        return b"\4" + b"".join(struct.pack(">H", round(v * 65535)) for v in values)

    for transfer in range(5):
        write(folder, "4-p3-%d" % transfer, chromaticities(icc_profiles.D65, icc_profiles.DISPLAY_P3, transfer, 2.2))
    write(folder, "4-degenerate", chromaticities((0.3, 0.3), ((0.3, 0.3), (0.3, 0.3), (0.3, 0.3)), 1, 1))


def tagged_jpeg_seeds(folder):
    """JPEGs carrying colour descriptions, for jpeg_decode_fuzzer."""
    icc = profiles()
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "in.ppm")
        with open(source, "wb") as f:
            f.write(ppm(48, 32))
        jpeg = subprocess.run(["cjpeg", "-quality", "80", source], check=True, capture_output=True).stdout
        grey = subprocess.run(["cjpeg", "-quality", "80", "-grayscale", source], check=True, capture_output=True).stdout
    write(folder, "p3.jpg", with_segments(jpeg, icc_segments(icc["p3"], 65519)))
    write(folder, "adobe_split.jpg", with_segments(jpeg, icc_segments(icc["adobe"], 100)[::-1]))
    write(folder, "adobe_exif.jpg", with_segments(jpeg, [adobe_exif()], 0xE1))
    write(folder, "grey_profile.jpg", with_segments(grey, icc_segments(icc["grey18"], 65519)))
    write(folder, "garbage_profile.jpg", with_segments(jpeg, icc_segments(bytes(range(256)) * 3, 65519)))
    if "gs_ps_cmyk" in icc:
        from PIL import Image
        image = Image.new("CMYK", (40, 24))
        image.putdata([(x * 6, y * 10, (x + y) * 4, abs(x - y) * 5) for y in range(24) for x in range(40)])
        out = io.BytesIO()
        image.save(out, "JPEG", quality=80, icc_profile=icc["gs_ps_cmyk"])  # Adobe's inverted CMYK
        write(folder, "cmyk_profile.jpg", out.getvalue())


def tagged_photo_seeds(png_folder, webp_folder, heif_folder):
    """PNG, WebP and HEIF photos carrying colour descriptions."""
    icc = profiles()
    w, h = 24, 16

    def rgb(y, xs):
        return b"".join(bytes((x * 10, y * 15, 200 - x * 5)) for x in xs)

    pixels = png_scanlines(w, h, rgb, False)
    iccp = png_chunk(b"iCCP", b"P3\0\0" + zlib.compress(icc["p3"], 9))
    chrm = png_chunk(b"cHRM", struct.pack(">8I", 31270, 32900, 68000, 32000, 26500, 69000, 15000, 6000))
    gama = png_chunk(b"gAMA", struct.pack(">I", 45455))
    write(png_folder, "iccp.png", png_file(w, h, 8, 2, pixels, [iccp]))
    write(png_folder, "srgb.png", png_file(w, h, 8, 2, pixels, [png_chunk(b"sRGB", b"\0")]))
    write(png_folder, "chrm_gama.png", png_file(w, h, 8, 2, pixels, [chrm, gama]))
    write(png_folder, "iccp_bomb.png", png_file(w, h, 8, 2, pixels, [png_chunk(b"iCCP", b"b\0\0" + zlib.compress(
        b"\0" * (5 << 20), 9))]))
    write(png_folder, "grey_iccp.png", png_file(w, h, 8, 0, png_scanlines(w, h, lambda y, xs: bytes(
        (x * 10 + y) % 256 for x in xs), False), [png_chunk(b"iCCP", b"G\0\0" + zlib.compress(icc["grey18"], 9))]))
    with tempfile.TemporaryDirectory() as tmp:
        def path(name):
            return os.path.join(tmp, name)

        with open(path("opaque.png"), "wb") as f:
            f.write(png_rgba(48, 32, False))
        with open(path("p3.icc"), "wb") as f:
            f.write(icc["p3"])
        with open(path("p3.png"), "wb") as f:
            f.write(png_file(w, h, 8, 2, pixels, [iccp]))
        tool("cwebp", "-quiet", "-lossless", path("opaque.png"), "-o", path("plain.webp"))
        tool("webpmux", "-set", "icc", path("p3.icc"), path("plain.webp"), "-o", path("icc.webp"))
        tool("heif-enc", "-q", "30", path("p3.png"), "-o", path("icc.heic"))
        tool("heif-enc", "-A", "-q", "30", path("opaque.png"), "-o", path("plain.avif"))
        for name, target in (("icc.webp", webp_folder), ("icc.heic", heif_folder)):
            with open(path(name), "rb") as f:
                write(target, name, f.read())
        with open(path("plain.avif"), "rb") as f:
            avif = f.read()
    # heif-enc writes an nclx box of unspecified primaries and transfer: those are set here, in place.
    at = avif.find(b"colrnclx")
    if at >= 0:
        for name, primaries, transfer in (("nclx_p3.avif", 12, 13), ("nclx_bt2020_pq.avif", 9, 16),
                                          ("nclx_bt2020_hlg.avif", 9, 18), ("nclx_unknown.avif", 200, 99)):
            write(heif_folder, name, avif[:at + 8] + struct.pack(">HH", primaries, transfer) + avif[at + 12:])


def main():
    out = sys.argv[1]
    jpeg_seeds(os.path.join(out, "jpeg_decode_fuzzer"))
    thumbnail_seeds(os.path.join(out, "thumbnail_cache_png_fuzzer"))
    exif_seeds(os.path.join(out, "exif_orientation_fuzzer"))
    photo_png_seeds(os.path.join(out, "png_photo_fuzzer"))
    photo_webp_seeds(os.path.join(out, "webp_photo_fuzzer"))
    photo_heif_seeds(os.path.join(out, "heif_photo_fuzzer"))
    heif_grid_seeds(os.path.join(out, "heif_grid_fuzzer"))
    colour_seeds(os.path.join(out, "colour_profile_fuzzer"))
    tagged_jpeg_seeds(os.path.join(out, "jpeg_decode_fuzzer"))
    tagged_photo_seeds(os.path.join(out, "png_photo_fuzzer"), os.path.join(out, "webp_photo_fuzzer"),
                       os.path.join(out, "heif_photo_fuzzer"))
    replies = os.path.join(out, "ftp_reply_fuzzer")
    write(replies, "greeting", "220 Welcome\r\n")
    write(replies, "multiline", "230-Hello\r\n more text\r\n230 Done\r\n")
    write(replies, "sequence", "331 Password\r\n230 OK\r\n200 Type set\r\n215 UNIX Type: L8\r\n")
    write(replies, "abort", "150 Opening\r\n426 Aborted\r\n226 Closed\r\n")
    listing = os.path.join(out, "ftp_listing_fuzzer")
    write(listing, "unix", "total 8\r\ndrwxr-xr-x 2 ftp ftp 4096 Dec 11 10:00 20261211\r\n"
          "-rw-r--r-- 1 ftp ftp 12 Jan  1  2025 a file.txt\r\nlrwxrwxrwx 1 ftp ftp 4 Dec 11 10:00 link -> x\r\n")
    write(listing, "msdos", "12-11-26  10:00AM       <DIR>          20261211\r\n"
          "12-11-26  10:01AM                 1234 photo.jpg\r\n")
    paths = os.path.join(out, "remote_path_fuzzer")
    write(paths, "plain", "/images/thumbs/20261211/kim/")
    write(paths, "quoted", '/test_images/"a ""b"""/c\tdd')
    saved = os.path.join(out, "saved_id_fuzzer")
    write(saved, "simple", "UserID=kim\r\n")
    write(saved, "mixed", "Other=1\nuserid=lee\rUserID=park\r\nLast")
    write(saved, "nul", b"UserID=k\x00im\r\n\xff\xfe")
    entries = os.path.join(out, "desktop_entry_fuzzer")
    write(entries, "firefox", "[Desktop Entry]\nType=Application\nName=Firefox ESR\nIcon=firefox-esr\n"
          "Exec=/usr/lib/firefox-esr/firefox-esr %u\n[Desktop Action new-window]\nExec=firefox-esr --new-window %u\n")
    write(entries, "quoted", "[Desktop Entry]\r\nType = Application\r\n"
          "Exec=\"/opt/My Web/web\" --name=%c %i \"a\\\\\"b\\\\$c\" %k %U %%\r\n")
    write(entries, "refused", "[Desktop Entry]\nType=Application\nTerminal=true\nExec=sh -c 'w3m %f' | tee\n")
    names = os.path.join(out, "file_name_fuzzer")
    write(names, "natural", b"IMG_2.jpg\x00IMG_10.jpg\x00img_002.JPG")
    write(names, "encodings", b"\xbb\xe7\xc1\xf8.jpg\x00caf\xe9.jpg\x00\xec\x82\xac\xec\xa7\x84.jpg")
    write(names, "garbage", b"\xff\xfeabc\xc3\x00\xed\xa0\x80\x00\xf4\x90\x80\x80")
    http = os.path.join(out, "http_response_fuzzer")
    write(http, "ok", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nOK")
    write(http, "chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nOK\r\n0\r\n\r\n")
    write(http, "redirect", "HTTP/1.1 302 Found\r\nLocation: /x\r\nSet-Cookie: a=b; Path=/\r\nContent-Length: 0\r\n\r\n")
    documents = os.path.join(out, "composition_document_fuzzer")
    write(documents, "two", '{"format":"tessaly-composition","version":1,"layout":2,"selected":1,"slots":['
          '{"path":"/photos/a.jpg","size":123456,"modified":1765000000123456789,"xxh3":"0123456789abcdef",'
          '"edits":["cw","ccw","hflip","vflip","brighter","darker","revert",{"crop":[10,20,472,670]}]},null]}\n')
    write(documents, "bytes", '{"format":"tessaly-composition","version":1,"layout":3,"selected":null,"slots":['
          'null,{"path":{"bytes":"2f70686f746f732fbbe4c1f82e6a7067"},"size":1,"modified":-5,"xxh3":"ffffffffffffffff",'
          '"edits":[]},null]}')
    write(documents, "base64", '{"format":"tessaly-composition","version":1,"layout":3,"selected":null,"slots":['
          'null,{"pathBase64":"L3Bob3Rvcy+75MH4LmpwZw==","size":1,"modified":-5,"xxh3":"ffffffffffffffff",'
          '"edits":[]},null]}')
    write(documents, "newer", '{"format":"tessaly-composition","version":2,"layout":8}')
    records = os.path.join(out, "history_record_fuzzer")
    record = ('{"format": 1, "orderedAt": "2026-12-13T07:50:12.123Z", "serverTime": "20261213165012", '
              '"userId": "kim", "quantity": 2, "layout": 4, '
              '"cartPageAddress": "http://127.0.0.1:8080/mymenu/newp_bsprocess_test.html?cartinfo=kim%5B2026%5D", '
              '"cartRecordFile": "kim[20261213165012]_CartInfo.txt", "cartRecord": "a.jpg|2|\\r\\n", '
              '"imageFileName": "20261213165012_kim_Collect.jpg"}')
    write(records, "record", record)
    write(records, "bytes", record.replace('"kim"', '{"bytes": "b1e8c3b6"}'))
    write(records, "korean", record.replace('"kim"', '"\\uae40\\ucca0\\uc218"'))
    write(records, "newer", record.replace('"format": 1', '"format": 2'))
    write(records, "deep", "[" * 3000 + "]" * 3000)


if __name__ == "__main__":
    main()
