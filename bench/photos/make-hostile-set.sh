#!/usr/bin/env bash
# make-hostile-set.sh - crafted photo files, each small on disk and costly for a careless reader, made from the
# repository alone in seconds: $TESSALY_BENCH/hostile (default build/bench-photos/hostile)
#   declares-200mp.jpg              an 8 x 8 baseline JPEG whose frame header (SOF0) declares 14142 x 14142 pixels
#   declares-200mp-progressive.jpg  the same as a progressive JPEG (SOF2)
#   grid-iloc600.heic               the iPhone photo (tests/data) cut down to a 2 x 2 grid of its tiles, the grid
#                                   item named 600 more times in iloc, each with 32 extents over all its data
#   tile-iloc600.heic               the same with the 600 extra iloc entries naming one tile (item 18)
#   iphone-iloc40.heic              the whole phone photo with 40 extra iloc entries naming its grid
#   tile768.heic                    a 32 x 23 grid (16384 x 11776 pixels) whose 736 cells all name one stored tile
#   png-100mp.png, webp-100mp.webp  10000 x 10000 flat grey (RGB PNG, lossless WebP): as large as the limits let
#                                   a format that is decoded whole be
#   png-200mp.png                   14142 x 14142 flat grey, which the pixel cap refuses
# The HEIF files are edited by tests/support/heif_meta.py (see its header for the edits).
# Usage: bash bench/photos/make-hostile-set.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
out=${TESSALY_BENCH:-$repo/build/bench-photos}/hostile
phone=$repo/tests/data/heic-iphone7.heic
meta=$repo/tests/support/heif_meta.py

py=/usr/bin/python3 # Debian's python, where python3-pil installs (a python3 earlier on the PATH may lack it)
source "$repo/tools/ensure-packages.sh"
ensure_packages python3 python3-pil

mkdir -p "$out"
"$py" "$meta" "$phone" "$out/grid-iloc600.heic" "grid=2x2:18,19,26,27" compact "iloc-repeat=primary:600:32"
"$py" "$meta" "$phone" "$out/tile-iloc600.heic" "grid=2x2:18,19,26,27" compact "iloc-repeat=18:600:32"
"$py" "$meta" "$phone" "$out/iphone-iloc40.heic" "iloc-repeat=primary:40:32"
"$py" "$meta" "$phone" "$out/tile768.heic" "grid=23x32:$(printf '18%.0s,' $(seq 736) | sed 's/,$//')" compact

"$py" - "$out" <<'PY'
import io
import struct
import sys
import zlib

from PIL import Image

out = sys.argv[1]


def declaring(jpeg, width, height):
    """jpeg with its frame header (the first SOFn segment) declaring width x height; the scans stay 8 x 8."""
    data = bytearray(jpeg)
    at = 2
    while data[at] == 0xFF and data[at + 1] not in (0xC0, 0xC2):
        at += 2 + struct.unpack(">H", data[at + 2:at + 4])[0]
    if data[at] != 0xFF:
        sys.exit("make-hostile-set.sh: no frame header in Pillow's JPEG")
    data[at + 5:at + 9] = struct.pack(">HH", height, width)
    return bytes(data)


for name, progressive in (("declares-200mp.jpg", False), ("declares-200mp-progressive.jpg", True)):
    small = io.BytesIO()
    Image.new("RGB", (8, 8), (120, 130, 140)).save(small, "JPEG", quality=90, progressive=progressive)
    open(f"{out}/{name}", "wb").write(declaring(small.getvalue(), 14142, 14142))


def chunk(kind, payload):
    return struct.pack(">I", len(payload)) + kind + payload + struct.pack(">I", zlib.crc32(kind + payload))


def flat_png(path, side, grey=128):
    """An 8-bit RGB PNG of side x side grey, compressed row by row: the first row as it is, the rest as 'Up'
    (all zeros), so it takes seconds and a few hundred KB whatever its size."""
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0)))
        deflate = zlib.compressobj(9)
        data = deflate.compress(b"\x00" + bytes((grey,)) * (3 * side))
        rest = b"\x02" + bytes(3 * side)
        for _ in range(side - 1):
            data += deflate.compress(rest)
            if len(data) > 1 << 20:
                f.write(chunk(b"IDAT", data))
                data = b""
        f.write(chunk(b"IDAT", data + deflate.flush()) + chunk(b"IEND", b""))


flat_png(f"{out}/png-100mp.png", 10000)
flat_png(f"{out}/png-200mp.png", 14142)

# libwebp codes a flat image losslessly as a header and four one-symbol codes (no bits a pixel), the same bytes at
# every size but the header's: a small one is made and its VP8L header given the large size (14 bits each, less
# one), instead of 400 MB of pixels made only to be encoded away.
small = io.BytesIO()
Image.new("RGB", (64, 64), (128, 128, 128)).save(small, "WEBP", lossless=True, quality=0, method=0)
webp = bytearray(small.getvalue())
if webp[12:16] != b"VP8L" or webp[20] != 0x2F:
    sys.exit("make-hostile-set.sh: Pillow's WebP is not the lossless kind expected")
bits = struct.unpack("<I", webp[21:25])[0]
bits = (bits & ~0x0FFFFFFF) | (10000 - 1) | (10000 - 1) << 14
webp[21:25] = struct.pack("<I", bits)
open(f"{out}/webp-100mp.webp", "wb").write(webp)
Image.MAX_IMAGE_PIXELS = None  # only its header is read: no warning about the pixels it declares
if Image.open(f"{out}/webp-100mp.webp").size != (10000, 10000):
    sys.exit("make-hostile-set.sh: the WebP does not declare 10000 x 10000")
PY
echo "made $out"
