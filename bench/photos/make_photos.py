#!/usr/bin/python3
"""Pixels and encodings of the benchmark photos; bench/photos/make-photos.sh runs this with Debian's python.

  make_photos.py jpeg OUT SOURCES JOBS   one/*.jpg and folder/*.jpg without EXIF, their EXIF thumbnails in
                                          OUT/.work, and OUT/.work/exif.args for one exiftool run
  make_photos.py formats OUT JOBS         formats/ (HEIC, PNG, WebP) and one/photo12.heic, made from the JPEGs
                                          of OUT and the real photos of OUT/src
  make_photos.py colour OUT JOBS          colour/: tagged twins of one/photo12.jpg (Display P3, Adobe RGB, CMYK with a
                                          press profile, a Display P3 HEIC) and the 60 folder photos tagged Display P3
  make_photos.py manifest OUT             MANIFEST.tsv on stdout: every photo file with its pixels and source

SOURCES is the folder the pinned Debian packages were unpacked into. Everything is a pure function of the
source photos, fixed seeds and the tool versions, so the same versions give the same bytes.
"""
import io
import os
import struct
import subprocess
import sys
import zlib
from dataclasses import dataclass
from multiprocessing import Pool

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageOps

BACKGROUNDS = "usr/share/backgrounds/"
# Real photos of the wallpaper packages, landscape except "friends" (a portrait photo that stays portrait).
REAL = ["life_by_Aitzol_Berasategi", "Dragonfly_by_Bolly", "sunset_by_Aitzol_Berasategi",
        "seeding_by_Clements_Engelhardt", "Bridge_by_Sander_Klootwijk", "picosdeeuropa_by_Aitzol_Berasategi",
        "aitzgorri_by_Aitzol_Berasategi", "friends_by_Aitzol_Berasategi", "Kleiber_by_Lukas_Baubkus",
        "mate/nature/Wood", "mate/abstract/Elephants_5640x3172"]
PORTRAIT = "Wine_by_Jakkub_Mede"   # 2560 x 3837, a clear up and down: the sideways 12 MP photo
CAMERA = "mate/nature/Wood"        # an untouched KONICA MINOLTA DiMAGE Z5 file: its EXIF goes into every photo
BIG, SMALL = (4000, 3000), (2000, 1500)


@dataclass(frozen=True)
class Photo:
    path: str          # relative to the output folder
    kind: str          # "real" or "synth"
    source: str        # real: the photo's name in REAL; synth: ""
    width: int         # stored pixels (a sideways photo is stored landscape)
    height: int
    variant: int       # real: 0 centred cover crop; 1, 2: zoomed 1.15x, off centre, mirrored, light grain
    seed: int
    orientation: int   # EXIF Orientation: 1, or 6 for a portrait picture stored turned 90 degrees anticlockwise


def photos():
    """Every JPEG of one/ and folder/. The list order numbers the EXIF dates (one a day), so a new photo goes at
    the end: the others keep their bytes."""
    out = []
    for i in range(60):
        big = i % 2 == 0                  # odd file numbers 12 MP, even ones 3 MP
        w, h = BIG if big else SMALL
        j = i // 2                        # 0..29 within each size
        path = "folder/IMG_%04d.jpg" % (i + 1)
        if j % 3 == 2:                    # one in three synthetic
            out.append(Photo(path, "synth", "", w, h, 0, 1000 + i, 1))
            continue
        r = j - (j + 1) // 3              # 0..19: index among the real ones of this size
        src = REAL[(r + (0 if big else 5)) % len(REAL)]
        variant = (0 if r < 11 else 1) if big else (2 if r < 11 else 0)
        orientation = 6 if (r % 6 == 4 and "friends" not in src) else 1
        if "friends" in src:
            w, h = h, w                   # the portrait photo stays a portrait picture
        out.append(Photo(path, "real", src, w, h, variant, 2000 + i, orientation))
    out += [
        Photo("one/busy12.jpg", "real", REAL[10], *BIG, 0, 0, 1),
        Photo("one/photo12.jpg", "real", REAL[0], *BIG, 0, 0, 1),
        Photo("one/smooth12.jpg", "real", REAL[1], *BIG, 0, 0, 1),
        Photo("one/synth12.jpg", "synth", "", *BIG, 0, 999, 1),
        Photo("one/portrait12-o6.jpg", "real", PORTRAIT, *BIG, 0, 0, 6),
    ]
    return out


# ---- pixels ------------------------------------------------------------------------------------------------------

def field(rng, w, h, gw, gh, resample=Image.BICUBIC):
    """A smooth random field, roughly in [-2, 2]: a gw x gh grid of normal values upsampled to w x h."""
    g = rng.standard_normal((gh, gw)).astype(np.float32)
    return np.asarray(Image.fromarray(g, mode="F").resize((w, h), resample), dtype=np.float32)


def synth(seed, w, h, grain=2.5):
    """A photo-like picture: sky gradient, textured ground, hard-edged shapes, lens blur, sensor grain. Flat
    colour would decode far faster than a photo; this costs what a photo costs."""
    rng = np.random.default_rng(seed)
    y = np.linspace(0, 1, h, dtype=np.float32)[:, None]
    horizon = 0.35 + 0.2 * rng.random()
    wave = horizon + 0.05 * field(rng, w, 1, 12, 1)[0][None, :]
    ground = 1 / (1 + np.exp(-(y - wave) * 60))
    sky_top = rng.uniform([40, 80, 150], [120, 160, 230]).astype(np.float32)
    sky_bot = rng.uniform([150, 170, 190], [230, 230, 250]).astype(np.float32)
    g_a = rng.uniform([30, 50, 10], [120, 130, 70]).astype(np.float32)
    g_b = rng.uniform([90, 70, 40], [200, 170, 120]).astype(np.float32)
    k = w / 4000
    mix = (0.5 + 0.5 * field(rng, w, h, 6, 5)).clip(0, 1)
    detail = (0.6 * field(rng, w, h, round(60 * k), round(45 * k))
              + 0.4 * field(rng, w, h, round(400 * k), round(300 * k))
              + 0.35 * field(rng, w, h, round(1333 * k), round(1000 * k), Image.BILINEAR))
    shade = 0.8 + 0.25 * field(rng, w, h, 8, 6)
    img = np.empty((h, w, 3), np.float32)
    for c in range(3):
        sky = sky_top[c] + (sky_bot[c] - sky_top[c]) * y + 6 * field(rng, w, h, 10, 8)
        gr = (g_a[c] + (g_b[c] - g_a[c]) * mix) * shade * (1 + 0.35 * detail)
        img[:, :, c] = sky * (1 - ground) + gr * ground
    pil = Image.fromarray(img.clip(0, 255).astype(np.uint8))
    d = ImageDraw.Draw(pil)
    for _ in range(int(rng.integers(6, 14))):
        cx, cy, r = rng.uniform(0, w), rng.uniform(h * 0.3, h), rng.uniform(80, 600) * k
        col = tuple(int(v) for v in rng.integers(20, 235, 3))
        if rng.random() < 0.5:
            d.ellipse([cx - r, cy - r * rng.uniform(0.4, 1.2), cx + r, cy + r], fill=col)
        else:
            d.polygon([(cx + r * np.cos(a), cy + r * np.sin(a)) for a in np.sort(rng.uniform(0, 2 * np.pi, 6))],
                      fill=col)
    pil = pil.filter(ImageFilter.GaussianBlur(1.2 * k))
    a = np.asarray(pil, dtype=np.float32)
    a = a * (1 + 0.12 * field(rng, w, h, round(1000 * k), round(750 * k), Image.BILINEAR))[:, :, None]
    a += (rng.standard_normal((h, w), dtype=np.float32) * grain)[:, :, None]
    a += rng.standard_normal((h, w, 3), dtype=np.float32) * (grain * 0.5)
    return Image.fromarray(a.clip(0, 255).round().astype(np.uint8))


def real(sources, name, w, h, variant, seed):
    """A real photo cover-resized to w x h; variants 1 and 2 zoom 1.15x, crop off centre, mirror and add light
    grain, so that photos of one source still differ."""
    im = Image.open(sources + "/" + BACKGROUNDS + name + ".jpg").convert("RGB")
    sc = max(w / im.width, h / im.height) * (1.15 if variant else 1.0)
    nw, nh = max(w, round(im.width * sc)), max(h, round(im.height * sc))
    if (nw, nh) != im.size:
        im = im.resize((nw, nh), Image.LANCZOS)
    fx, fy = ((0.5, 0.5), (0.25, 0.7), (0.8, 0.3))[variant]
    left, top = round((nw - w) * fx), round((nh - h) * fy)
    im = im.crop((left, top, left + w, top + h))
    if variant:
        im = ImageOps.mirror(im)
        a = np.asarray(im, dtype=np.float32)
        a += (np.random.default_rng(seed).standard_normal((h, w), dtype=np.float32) * 1.5)[:, :, None]
        im = Image.fromarray(a.clip(0, 255).round().astype(np.uint8))
    return im


def stored_pixels(sources, p):
    if p.kind == "synth":
        return synth(p.seed, p.width, p.height)
    if p.orientation == 6:
        # A phone held upright: the portrait picture is stored turned 90 degrees anticlockwise and the tag says
        # to turn it back clockwise.
        return real(sources, p.source, p.height, p.width, p.variant, p.seed).transpose(Image.ROTATE_90)
    return real(sources, p.source, p.width, p.height, p.variant, p.seed)


# ---- JPEG --------------------------------------------------------------------------------------------------------

def make_jpeg(job):
    out, sources, p = job
    im = stored_pixels(sources, p)
    assert im.size == (p.width, p.height), (p.path, im.size)
    ppm = io.BytesIO()
    im.save(ppm, format="PPM")
    # cjpeg's defaults: baseline, 4:2:0, islow DCT, standard Huffman tables.
    jpg = subprocess.run(["cjpeg", "-quality", "90"], input=ppm.getvalue(), capture_output=True, check=True).stdout
    with open(out + "/" + p.path, "wb") as f:
        f.write(jpg)
    thumb = im.copy()
    thumb.thumbnail((160, 160), Image.LANCZOS)   # EXIF thumbnails are stored the way the photo is stored
    thumb.save(out + "/.work/" + os.path.basename(p.path) + ".thumb.jpg", quality=75)
    return p.path


def exif_args(out, sources):
    """One exiftool run for all photos: the camera's EXIF block without its maker notes and thumbnail, then the
    photo's own size, orientation, dates and thumbnail."""
    camera = sources + "/" + BACKGROUNDS + CAMERA + ".jpg"
    lines = []
    for n, p in enumerate(photos()):
        date = "2024:05:%02d %02d:%02d:00" % (1 + n % 28, 8 + n % 11, (7 * n) % 60)
        lines += ["-q", "-overwrite_original", "-TagsFromFile", camera, "-EXIF:all", "--MakerNotes:all",
                  "--ThumbnailImage", "--PreviewImage", "-ExifImageWidth=%d" % p.width,
                  "-ExifImageHeight=%d" % p.height, "-Orientation#=%d" % p.orientation,
                  "-DateTimeOriginal=" + date, "-CreateDate=" + date, "-ModifyDate=" + date,
                  "-ThumbnailImage<=" + out + "/.work/" + os.path.basename(p.path) + ".thumb.jpg",
                  out + "/" + p.path, "-execute"]
    return "\n".join(lines) + "\n"


def jpeg_main(out, sources, jobs):
    os.makedirs(out + "/one", exist_ok=True)
    os.makedirs(out + "/folder", exist_ok=True)
    os.makedirs(out + "/.work", exist_ok=True)
    todo = sorted(photos(), key=lambda p: p.kind != "synth")   # the slow synthetic ones first
    with Pool(jobs) as pool:
        for path in pool.imap_unordered(make_jpeg, [(out, sources, p) for p in todo]):
            print("  " + path, file=sys.stderr)
    with open(out + "/.work/exif.args", "w") as f:
        f.write(exif_args(out, sources))
    make_links(out)


def collage_inputs():
    """Eight 12 MP photos of folder/ that need no turning, real and synthetic mixed, for the 8-photo layout."""
    upright = [p.path for p in photos() if p.path.startswith("folder/") and max(p.width, p.height) == 4000
               and p.orientation == 1]
    return upright[:8]


def make_links(out):
    """collage/in1..in8.jpg and big/IMG_0001..IMG_2000.jpg: relative links to folder/, so the whole set moves
    as one folder. big/ is a folder of 2,000 photos for the listing, at the disk cost of 60."""
    os.makedirs(out + "/collage", exist_ok=True)
    for n, path in enumerate(collage_inputs(), 1):
        os.symlink("../" + path, out + "/collage/in%d.jpg" % n)
    folder = sorted(p.path for p in photos() if p.path.startswith("folder/"))
    os.makedirs(out + "/big", exist_ok=True)
    for n in range(2000):
        os.symlink("../" + folder[n % len(folder)], out + "/big/IMG_%04d.jpg" % (n + 1))


# ---- PNG ---------------------------------------------------------------------------------------------------------

ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def png_filtered(rows, bpp, adaptive):
    """The filtered scanlines of one (sub)image, each led by its filter type. adaptive: per row the filter with
    the least sum of absolute signed bytes, libpng's heuristic; else None (what libpng uses for palettes)."""
    x = rows.astype(np.int16)
    h = x.shape[0]
    if not adaptive:
        return np.hstack([np.zeros((h, 1), np.uint8), rows]).tobytes()
    a = np.zeros_like(x)
    a[:, bpp:] = x[:, :-bpp]
    b = np.zeros_like(x)
    b[1:] = x[:-1]
    c = np.zeros_like(x)
    c[1:] = a[:-1]
    p = a + b - c
    pa, pb, pc = np.abs(p - a), np.abs(p - b), np.abs(p - c)
    paeth = np.where((pa <= pb) & (pa <= pc), a, np.where(pb <= pc, b, c))
    candidates = np.stack([x, x - a, x - b, x - (a + b) // 2, x - paeth]) & 0xFF   # None Sub Up Average Paeth
    signed = np.where(candidates >= 128, 256 - candidates, candidates)
    best = signed.sum(axis=2).argmin(axis=0)
    chosen = candidates[best, np.arange(h)].astype(np.uint8)
    return np.hstack([best.astype(np.uint8)[:, None], chosen]).tobytes()


def png_bytes(pixels, palette=None, interlace=False):
    """A PNG of an (h, w, channels) uint8 or uint16 array (1 channel with a palette, 3 RGB, 4 RGBA), written
    here because Pillow writes neither 16-bit RGB nor interlaced files."""
    h, w, channels = pixels.shape
    depth = 16 if pixels.dtype == np.uint16 else 8
    color_type = 3 if palette is not None else {3: 2, 4: 6}[channels]
    bpp = channels * depth // 8
    data = pixels.astype(">u2") if depth == 16 else pixels
    raw = []
    for x0, y0, dx, dy in (ADAM7 if interlace else [(0, 0, 1, 1)]):
        sub = data[y0::dy, x0::dx]
        if sub.size:
            rows = np.ascontiguousarray(sub).view(np.uint8).reshape(sub.shape[0], -1)
            raw.append(png_filtered(rows, bpp, palette is None))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    ihdr = struct.pack(">IIBBBBB", w, h, depth, color_type, 0, 0, 1 if interlace else 0)
    plte = chunk(b"PLTE", bytes(palette)) if palette is not None else b""
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + plte + chunk(b"IDAT", zlib.compress(b"".join(raw), 6))
            + chunk(b"IEND", b""))


def alpha_mask(w, h, seed):
    """A cut-out's alpha: an opaque ellipse fading to clear over a soft, wavy edge, clear corners."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:h, 0:w].astype(np.float32)
    d = np.hypot((x - w / 2) / (0.45 * w), (y - h / 2) / (0.45 * h))
    d += 0.04 * field(rng, w, h, 16, 12)
    return (255 * np.clip((1.0 - d) / 0.12, 0, 1)).round().astype(np.uint8)


def png_pixels(sources, kind, name, w, h, seed):
    """The pixels and palette of one PNG kind, from a real photo."""
    rgb = np.asarray(real(sources, name, w, h, 0, seed))
    if kind in ("rgb8", "interlaced"):
        return rgb, None
    if kind == "rgba8":
        return np.dstack([rgb, alpha_mask(w, h, seed)]), None
    if kind == "rgb16":
        # A raw converter's 16-bit output carries noise in its low byte; v * 257 alone would not.
        noise = np.random.default_rng(seed).uniform(-128, 128, rgb.shape).astype(np.float32)
        return (rgb.astype(np.float32) * 257 + noise).clip(0, 65535).round().astype(np.uint16), None
    if kind == "palette":
        im = Image.fromarray(rgb).quantize(256)
        return np.asarray(im)[:, :, None], im.getpalette()[:768]
    raise ValueError(kind)


def check_png(path, pixels, palette):
    """Decode the written file with Pillow's PNG reader and compare: a fault in png_bytes shows here."""
    im = Image.open(path)
    im.load()
    got = np.asarray(im)
    want = pixels[:, :, 0] if palette is not None else pixels
    if pixels.dtype == np.uint16:
        want = (pixels >> 8).astype(np.uint8)         # Pillow reads 16-bit RGB as its high bytes
    if got.shape != want.shape or not np.array_equal(got, want):
        raise SystemExit("make_photos: %s does not decode to the pixels written" % path)


# ---- HEIC --------------------------------------------------------------------------------------------------------

def boxes(data, start, end):
    """(type, start, header size, end) of the ISO BMFF boxes in data[start:end]."""
    out = []
    while start < end:
        size, kind = struct.unpack_from(">I4s", data, start)
        header = 8
        if size == 1:
            size, header = struct.unpack_from(">Q", data, start + 8)[0], 16
        elif size == 0:
            size = end - start
        out.append((kind, start, header, start + size))
        start += size
    return out


def child(data, parent, kind, skip=0):
    """The box of that kind inside a parent box (skip: bytes of version and flags before the children)."""
    _, start, header, end = parent
    for b in boxes(data, start + header + skip, end):
        if b[0] == kind:
            return b
    raise SystemExit("make_photos: no %s box" % kind.decode())


def add_rotation(heic, quarter_turns):
    """heic with an irot property on its primary image: turn quarter_turns x 90 degrees anticlockwise to show it.
    heif-enc keeps the JPEG's EXIF Orientation but stores no irot, while phones store both and readers follow
    irot. The new property makes meta longer, so the item data behind it moves and iloc says so."""
    data = bytearray(heic)
    meta = next(b for b in boxes(data, 0, len(data)) if b[0] == b"meta")
    if meta[1] > min(b[1] for b in boxes(data, 0, len(data)) if b[0] == b"mdat"):
        raise SystemExit("make_photos: HEIC with mdat before meta")
    pitm = child(data, meta, b"pitm", 4)
    primary = struct.unpack_from(">H" if data[pitm[1] + 8] == 0 else ">I", data, pitm[1] + 12)[0]
    iprp = child(data, meta, b"iprp", 4)
    ipco = child(data, iprp, b"ipco")
    ipma = child(data, iprp, b"ipma")
    if ipma[1] < ipco[1]:
        raise SystemExit("make_photos: HEIC with ipma before ipco")
    irot = struct.pack(">I4sB", 9, b"irot", quarter_turns & 3)
    index = len(boxes(data, ipco[1] + ipco[2], ipco[3])) + 1

    # ipma: append the association (essential) to every image item's entry: the primary and its thumbnail, which
    # phones turn the same way.
    version, flags = data[ipma[1] + 8], int.from_bytes(data[ipma[1] + 9:ipma[1] + 12], "big")
    wide_index = flags & 1
    association = struct.pack(">H", 0x8000 | index) if wide_index else bytes([0x80 | index])
    pos = ipma[1] + 16
    grown = 0
    turned = set()
    for _ in range(struct.unpack_from(">I", data, ipma[1] + 12)[0]):
        turned.add(struct.unpack_from(">H" if version < 1 else ">I", data, pos)[0])
        pos += 2 if version < 1 else 4
        count = data[pos]
        data[pos] = count + 1
        pos += 1 + count * (2 if wide_index else 1)
        data[pos:pos] = association
        pos += len(association)
        grown += len(association)
    if primary not in turned:
        raise SystemExit("make_photos: primary item has no properties")
    delta = grown + len(irot)

    def grow(box, extra):
        struct.pack_into(">I", data, box[1], struct.unpack_from(">I", data, box[1])[0] + extra)

    grow(ipma, grown)                 # before the irot goes in ahead of ipma and moves it
    data[ipco[3]:ipco[3]] = irot
    for box in (ipco, iprp, meta):    # these start before both insertions
        grow(box, len(irot) if box is ipco else delta)

    # iloc: file offsets (construction method 0) move by delta.
    meta = (meta[0], meta[1], meta[2], meta[3] + delta)
    iloc = child(data, meta, b"iloc", 4)
    version = data[iloc[1] + 8]
    pos = iloc[1] + 12
    offset_size, length_size = data[pos] >> 4, data[pos] & 15
    base_size, index_size = data[pos + 1] >> 4, (data[pos + 1] & 15) if version else 0
    pos += 2
    count = struct.unpack_from(">H" if version < 2 else ">I", data, pos)[0]
    pos += 2 if version < 2 else 4

    def move(at, size):
        if size:
            value = int.from_bytes(data[at:at + size], "big") + delta
            data[at:at + size] = value.to_bytes(size, "big")

    for _ in range(count):
        pos += 2 if version < 2 else 4
        method = 0
        if version:
            method = struct.unpack_from(">H", data, pos)[0] & 15
            pos += 2
        pos += 2                                            # data reference index
        base_at = pos
        pos += base_size
        extents = struct.unpack_from(">H", data, pos)[0]
        pos += 2
        if method == 0 and base_size:
            move(base_at, base_size)
        for _ in range(extents):
            pos += index_size
            if method == 0 and not base_size:
                move(pos, offset_size)
            pos += offset_size + length_size
    return bytes(data)


# Quality 50 as phones use; x265's medium preset (libheif's default is slow) takes half the time for a file of the
# same size, and decoding costs the same. A 320-pixel thumbnail inside, as phones store one.
HEIF_ENC = ["-q", "50", "-p", "preset=medium", "-t", "320"]


def make_heic(job):
    src, dst, orientation = job
    tmp = dst + ".part"
    subprocess.run(["heif-enc", *HEIF_ENC, "-o", tmp, src], check=True, capture_output=True)
    if orientation == 6:
        with open(tmp, "rb") as f:
            heic = add_rotation(f.read(), 3)     # 270 degrees anticlockwise = EXIF 6's 90 clockwise
        with open(tmp, "wb") as f:
            f.write(heic)
        # libheif must read the edited file and show it turned: portrait, as the JPEG shows with its tag.
        shown = tmp + ".jpg"
        subprocess.run(["heif-convert", "-q", "50", tmp, shown], check=True, capture_output=True)
        with Image.open(shown) as im:
            turned = im.size
        os.remove(shown)
        with Image.open(src) as im:
            stored = im.size
        if turned != (stored[1], stored[0]):
            raise SystemExit("make_photos: %s shows as %dx%d, not turned" % (dst, *turned))
    os.replace(tmp, dst)
    return dst


# ---- other formats -----------------------------------------------------------------------------------------------

# PNG and WebP files: (name, kind, source photo, width, height, seed). The WebP ones are made from a PNG of the
# kind given, with the cwebp options given.
PNGS = [
    ("rgb8-12mp.png", "rgb8", "seeding_by_Clements_Engelhardt", *BIG, 1),
    ("rgb8-3mp.png", "rgb8", "Bridge_by_Sander_Klootwijk", *SMALL, 2),
    ("rgba8-3mp.png", "rgba8", "Kleiber_by_Lukas_Baubkus", *SMALL, 3),
    ("rgb16-3mp.png", "rgb16", "sunset_by_Aitzol_Berasategi", *SMALL, 4),
    ("palette-3mp.png", "palette", "aitzgorri_by_Aitzol_Berasategi", *SMALL, 5),
    ("interlaced-3mp.png", "interlaced", "picosdeeuropa_by_Aitzol_Berasategi", *SMALL, 6),
]
WEBPS = [
    ("lossy-12mp.webp", "rgb8", "life_by_Aitzol_Berasategi", *BIG, 11, ["-q", "80"]),
    ("lossy-3mp.webp", "rgb8", "Dragonfly_by_Bolly", *SMALL, 12, ["-q", "80"]),
    ("lossless-3mp.webp", "rgb8", "Bridge_by_Sander_Klootwijk", *SMALL, 13, ["-lossless"]),
    ("alpha-lossy-3mp.webp", "rgba8", "Kleiber_by_Lukas_Baubkus", *SMALL, 14, ["-q", "80", "-alpha_q", "100"]),
    ("alpha-lossless-3mp.webp", "rgba8", "seeding_by_Clements_Engelhardt", *SMALL, 15, ["-lossless"]),
]


def make_png(job):
    out, sources, (name, kind, photo, w, h, seed) = job
    pixels, palette = png_pixels(sources, kind, photo, w, h, seed)
    dst = out + "/formats/png/" + name
    with open(dst + ".part", "wb") as f:
        f.write(png_bytes(pixels, palette, interlace=kind == "interlaced"))
    check_png(dst + ".part", pixels, palette)
    os.replace(dst + ".part", dst)
    return dst


def make_webp(job):
    out, sources, (name, kind, photo, w, h, seed, options) = job
    pixels, _ = png_pixels(sources, kind, photo, w, h, seed)
    png = out + "/.work/" + name + ".png"
    with open(png, "wb") as f:
        f.write(png_bytes(pixels))
    dst = out + "/formats/webp/" + name
    subprocess.run(["cwebp", "-quiet", *options, png, "-o", dst + ".part"], check=True)
    os.replace(dst + ".part", dst)
    os.remove(png)
    return dst


def run_job(job):
    return job[0](job[1])


def formats_main(out, jobs):
    sources = out + "/src/x"
    for d in ("formats/heic", "formats/png", "formats/webp", ".work"):
        os.makedirs(out + "/" + d, exist_ok=True)
    todo = [(make_heic, (out + "/" + p.path, out + "/" + heic_path(p.path), p.orientation))
            for p in photos() if p.path.startswith("folder/") or p.path == "one/photo12.jpg"]
    todo.sort(key=lambda j: -os.path.getsize(j[1][0]))   # the longest first: the two workers end together
    todo += [(make_png, (out, sources, p)) for p in PNGS] + [(make_webp, (out, sources, w)) for w in WEBPS]
    with Pool(jobs) as pool:
        for path in pool.imap_unordered(run_job, todo):
            print("  " + os.path.relpath(path, out), file=sys.stderr)


def heic_path(jpeg_path):
    folder, name = jpeg_path.split("/")
    stem = name[:-len(".jpg")]
    return ("formats/heic/" if folder == "folder" else "one/") + stem + ".heic"


# ---- colour ------------------------------------------------------------------------------------------------------

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
PRESS_PROFILE = "/usr/share/color/icc/ghostscript/default_cmyk.icc"   # Debian's libgs-common: Artifex CMYK SWOP
PRESS_PROFILE_SHA256 = "8472fa1493a024b800b67dee9424835ec0c41ab79490200ae8ec4a689fd1b9a9"


def colour_profiles():
    import hashlib
    import icc_profiles   # Little CMS through ctypes, from the tests' support
    with open(PRESS_PROFILE, "rb") as f:
        press = f.read()
    if hashlib.sha256(press).hexdigest() != PRESS_PROFILE_SHA256:
        print("make_photos: WARNING: %s differs from the pinned one" % PRESS_PROFILE, file=sys.stderr)
    return {"p3": icc_profiles.display_p3(), "adobe": icc_profiles.adobe_rgb(), "cmyk": press}


def converted(im, profile, mode):
    """sRGB pixels in the colour space of profile, by Little CMS (relative colorimetric), as a camera or phone would
    have stored the same scene."""
    from PIL import ImageCms
    return ImageCms.profileToProfile(im, ImageCms.createProfile("sRGB"), ImageCms.ImageCmsProfile(io.BytesIO(profile)),
                                     renderingIntent=ImageCms.Intent.RELATIVE_COLORIMETRIC, outputMode=mode)


def with_icc_segments(jpeg, profile):
    """The JPEG with the profile in APP2 segments right after SOI."""
    parts = [profile[i:i + 65519] for i in range(0, len(profile), 65519)]
    segments = b"".join(b"\xff\xe2" + struct.pack(">H", len(p) + 16) + b"ICC_PROFILE\0" + bytes((n + 1, len(parts)))
                        + p for n, p in enumerate(parts))
    return jpeg[:2] + segments + jpeg[2:]


def make_colour_photo(job):
    out, sources, kind, profiles = job
    main = next(p for p in photos() if p.path == "one/photo12.jpg")
    im = stored_pixels(sources, main)
    dst = out + "/colour/photo12-" + kind + (".heic" if kind == "p3-heic" else ".jpg")
    if kind in ("p3", "adobe"):
        ppm = io.BytesIO()
        converted(im, profiles[kind], "RGB").save(ppm, format="PPM")
        jpg = subprocess.run(["cjpeg", "-quality", "90"], input=ppm.getvalue(), capture_output=True, check=True).stdout
        data = with_icc_segments(jpg, profiles[kind])
    elif kind == "cmyk":
        # Pillow writes CMYK as Adobe does: inverted, with the APP14 marker; baseline 4:4:4.
        buffer = io.BytesIO()
        converted(im, profiles["cmyk"], "CMYK").save(buffer, "JPEG", quality=90, icc_profile=profiles["cmyk"])
        data = buffer.getvalue()
    else:
        png = out + "/.work/photo12-p3.png"
        converted(im, profiles["p3"], "RGB").save(png, icc_profile=profiles["p3"], compress_level=1)
        subprocess.run(["heif-enc", *HEIF_ENC, "-o", dst + ".part", png], check=True, capture_output=True)
        os.remove(png)
        os.replace(dst + ".part", dst)
        return dst
    with open(dst + ".part", "wb") as f:
        f.write(data)
    os.replace(dst + ".part", dst)
    return dst


def colour_main(out, jobs):
    sources = out + "/src/x"
    for d in ("colour/folder-p3", ".work"):
        os.makedirs(out + "/" + d, exist_ok=True)
    profiles = colour_profiles()
    for name in ("p3", "adobe"):
        with open(out + "/colour/" + name + ".icc", "wb") as f:
            f.write(profiles[name])
    # The folder with every photo tagged Display P3: the same coded pixels with the profile's segment added, so that
    # listing it against folder/ measures what the profile costs and nothing else.
    for p in photos():
        if p.path.startswith("folder/"):
            with open(out + "/" + p.path, "rb") as f:
                tagged = with_icc_segments(f.read(), profiles["p3"])
            with open(out + "/colour/folder-p3/" + os.path.basename(p.path), "wb") as f:
                f.write(tagged)
    todo = [(out, sources, kind, profiles) for kind in ("p3-heic", "p3", "adobe", "cmyk")]
    with Pool(jobs) as pool:
        for path in pool.imap_unordered(make_colour_photo, todo):
            print("  " + os.path.relpath(path, out), file=sys.stderr)


# ---- manifest ----------------------------------------------------------------------------------------------------

def heic_facts(path):
    """(width, height, irot quarter turns) of a HEIC file's primary image, from its boxes."""
    with open(path, "rb") as f:
        data = f.read()
    meta = next(b for b in boxes(data, 0, len(data)) if b[0] == b"meta")
    iprp = child(data, meta, b"iprp", 4)
    ipco = child(data, iprp, b"ipco")
    size, turns = None, 0
    for kind, start, header, _ in boxes(data, ipco[1] + ipco[2], ipco[3]):
        if kind == b"ispe" and size is None:
            size = struct.unpack_from(">II", data, start + header + 4)
        elif kind == b"irot":
            turns = data[start + header] & 3
    return size[0], size[1], turns


def manifest_main(out):
    source = {}
    for p in photos():
        what = "synthetic seed %d" % p.seed if p.kind == "synth" else "%s variant %d" % (p.source.split("/")[-1],
                                                                                         p.variant)
        source[p.path] = what
        source[heic_path(p.path)] = "heif-enc %s of %s" % (" ".join(HEIF_ENC), p.path)
    for name, kind, photo, *_ in PNGS:
        source["formats/png/" + name] = "%s, %s" % (photo, kind)
    for name, kind, photo, *rest in WEBPS:
        source["formats/webp/" + name] = "%s, cwebp %s" % (photo, " ".join(rest[-1]))
    source["one/camera-5mp.jpg"] = "camera original: " + CAMERA.split("/")[-1]
    print("file\tsize\tbytes\torientation\tsource")
    for p in photos():
        if p.path.startswith("folder/"):
            source["colour/folder-p3/" + os.path.basename(p.path)] = p.path + " with a Display P3 profile"
    for kind, what in (("p3", "Display P3, cjpeg -quality 90"), ("adobe", "Adobe RGB (1998), cjpeg -quality 90"),
                       ("cmyk", "CMYK by Artifex's SWOP press profile, Pillow quality 90")):
        source["colour/photo12-%s.jpg" % kind] = "one/photo12.jpg's pixels in " + what
    source["colour/photo12-p3-heic.heic"] = "one/photo12.jpg's pixels in Display P3, heif-enc " + " ".join(HEIF_ENC)
    for folder in ("one", "folder", "formats/heic", "formats/png", "formats/webp", "colour", "colour/folder-p3"):
        if not os.path.isdir(out + "/" + folder):
            continue
        for name in sorted(os.listdir(out + "/" + folder)):
            rel = folder + "/" + name
            path = out + "/" + rel
            if os.path.isdir(path) or name.endswith(".icc"):
                continue
            if name.endswith(".heic"):
                w, h, turns = heic_facts(path)
                orientation = "irot %d" % (turns * 90) if turns else "1"
            else:
                im = Image.open(path)
                w, h = im.size
                orientation = str(im.getexif().get(0x0112, 1)) if name.endswith(".jpg") else "-"
            print("%s\t%dx%d\t%d\t%s\t%s" % (rel, w, h, os.path.getsize(path), orientation, source.get(rel, "?")))
    for folder in ("collage", "big"):
        if os.path.isdir(out + "/" + folder):
            links = sorted(os.listdir(out + "/" + folder))
            print("%s/\t%d links\t\t\tto %s ... %s" % (folder, len(links), os.readlink(out + "/" + folder + "/" +
                                                        links[0]), os.readlink(out + "/" + folder + "/" + links[-1])))


def main(argv):
    if len(argv) == 5 and argv[1] == "jpeg":
        jpeg_main(argv[2], argv[3], int(argv[4]))
    elif len(argv) == 4 and argv[1] == "formats":
        formats_main(argv[2], int(argv[3]))
    elif len(argv) == 4 and argv[1] == "colour":
        colour_main(argv[2], int(argv[3]))
    elif len(argv) == 3 and argv[1] == "manifest":
        manifest_main(argv[2])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
