#!/usr/bin/env python3
"""Writes the small seed corpus of every fuzz target into OUTDIR/<target>/ (deterministic)."""
import os
import struct
import subprocess
import sys
import tempfile
import zlib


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


def main():
    out = sys.argv[1]
    jpeg_seeds(os.path.join(out, "jpeg_decode_fuzzer"))
    thumbnail_seeds(os.path.join(out, "thumbnail_cache_png_fuzzer"))
    exif_seeds(os.path.join(out, "exif_orientation_fuzzer"))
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
    names = os.path.join(out, "file_name_fuzzer")
    write(names, "natural", b"IMG_2.jpg\x00IMG_10.jpg\x00img_002.JPG")
    write(names, "encodings", b"\xbb\xe7\xc1\xf8.jpg\x00caf\xe9.jpg\x00\xec\x82\xac\xec\xa7\x84.jpg")
    write(names, "garbage", b"\xff\xfeabc\xc3\x00\xed\xa0\x80\x00\xf4\x90\x80\x80")
    http = os.path.join(out, "http_response_fuzzer")
    write(http, "ok", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nOK")
    write(http, "chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nOK\r\n0\r\n\r\n")
    write(http, "redirect", "HTTP/1.1 302 Found\r\nLocation: /x\r\nSet-Cookie: a=b; Path=/\r\nContent-Length: 0\r\n\r\n")


if __name__ == "__main__":
    main()
