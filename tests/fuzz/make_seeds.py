#!/usr/bin/env python3
"""Writes the small seed corpus of every fuzz target into OUTDIR/<target>/ (deterministic)."""
import os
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


def main():
    out = sys.argv[1]
    jpeg_seeds(os.path.join(out, "jpeg_decode_fuzzer"))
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
