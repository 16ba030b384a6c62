#!/usr/bin/env python3
"""Writes the small seed corpus of every fuzz target into OUTDIR/<target>/ (deterministic)."""
import os
import struct
import subprocess
import sys
import tempfile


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
    http = os.path.join(out, "http_response_fuzzer")
    write(http, "ok", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nOK")
    write(http, "chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nOK\r\n0\r\n\r\n")
    write(http, "redirect", "HTTP/1.1 302 Found\r\nLocation: /x\r\nSet-Cookie: a=b; Path=/\r\nContent-Length: 0\r\n\r\n")


if __name__ == "__main__":
    main()
