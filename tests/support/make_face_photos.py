#!/usr/bin/python3
"""Photos with faces at known places, and photos without people, for the face finder's tests and evaluation.

  make_face_photos.py fixtures OUT     the small set kept in the repository (tests/data/faces)
  make_face_photos.py evaluation OUT   bench_face_detection's set: 12 MP group photos of many layouts, real faces,
                                       photos without people

Each writes its JPEGs and OUT/faces.json: for every file its size and its true face boxes [left, top, right,
bottom] in its pixels (right and bottom exclusive), largest first; a photo without people has none.

The people are copies of scikit-image's astronaut photo (NASA, public domain; Debian's python3-skimage), cut out
head and shoulders, scaled, mirrored, tinted and tilted, and stood in rows on a made background, so every face's
box follows from how the photo is made. The photos without people are scikit-image's (CC0 or public domain) and
landscapes made here. Everything is a pure function of the package's files and fixed seeds: the same Pillow and
numpy give the same bytes. Run it with Debian's /usr/bin/python3 (Pillow, numpy).
"""
import importlib.util
import json
import math
import os
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFilter

# The astronaut's face in her photo: hairline to chin, cheek to cheek at the eyes (right and bottom exclusive).
FACE = (178, 70, 272, 182)
# Her head and shoulders, the part a copy keeps: a head ellipse over the suit's outline, in her photo's pixels.
HEAD = (148, 12, 306, 214)
BODY = [(160, 196), (300, 196), (360, 262), (372, 512), (22, 512), (40, 300), (110, 232)]


def skimage_data(name):
    spec = importlib.util.find_spec("skimage")
    if spec is None:
        sys.exit("make_face_photos: scikit-image's data is missing: apt-get install python3-skimage")
    return os.path.join(spec.submodule_search_locations[0], "data", name)


def person_cutout():
    """The astronaut as RGBA, transparent outside her head and shoulders, with a soft edge; her suit's last row
    goes on down to three times her photo's height, so that no copy ends in mid air above a photo's bottom."""
    photo = Image.open(skimage_data("astronaut.png")).convert("RGB")
    mask = Image.new("L", photo.size, 0)
    draw = ImageDraw.Draw(mask)
    draw.ellipse(HEAD, fill=255)
    draw.polygon(BODY, fill=255)
    mask = mask.filter(ImageFilter.GaussianBlur(3))
    person = photo.convert("RGBA")
    person.putalpha(mask)
    pixels = np.asarray(person)
    pixels = np.concatenate([pixels, np.repeat(pixels[-1:], 2 * photo.height, axis=0)])
    pixels[photo.height - 4:, :, 3] = pixels[photo.height - 5, :, 3]
    return Image.fromarray(pixels, "RGBA")


def rotate_point(x, y, size, rotated_size, degrees):
    """Where Pillow's rotate(degrees, expand=True) takes point (x, y) of an image of `size`."""
    t = math.radians(degrees)
    dx, dy = x - size[0] / 2, y - size[1] / 2
    return (dx * math.cos(t) + dy * math.sin(t) + rotated_size[0] / 2,
            -dx * math.sin(t) + dy * math.cos(t) + rotated_size[1] / 2)


def transformed_person(person, face_width, mirror, gains, tilt):
    """A copy whose face is face_width pixels wide, mirrored, its colours scaled by gains (r, g, b), tilted by tilt
    degrees; with its face box (floats) in the copy's pixels."""
    scale = face_width / (FACE[2] - FACE[0])
    size = (max(1, round(person.width * scale)), max(1, round(person.height * scale)))
    copy = person.resize(size, Image.LANCZOS)
    sx, sy = size[0] / person.width, size[1] / person.height
    left, top, right, bottom = FACE[0] * sx, FACE[1] * sy, FACE[2] * sx, FACE[3] * sy
    if mirror:
        copy = copy.transpose(Image.FLIP_LEFT_RIGHT)
        left, right = size[0] - right, size[0] - left
    rgb = np.asarray(copy, dtype=np.float32).copy()
    rgb[..., :3] = np.clip(rgb[..., :3] * np.asarray(gains, dtype=np.float32), 0, 255)
    copy = Image.fromarray(rgb.astype(np.uint8), "RGBA")
    if tilt:
        rotated = copy.rotate(tilt, resample=Image.BICUBIC, expand=True)
        corners = [rotate_point(x, y, copy.size, rotated.size, tilt)
                   for x, y in ((left, top), (right, top), (left, bottom), (right, bottom))]
        xs, ys = [c[0] for c in corners], [c[1] for c in corners]
        copy, (left, top, right, bottom) = rotated, (min(xs), min(ys), max(xs), max(ys))
    return copy, (left, top, right, bottom)


def smooth_noise(rng, width, height, cells):
    """Low-frequency noise in 0..1: a coarse random grid enlarged smoothly."""
    grid = (rng.random((cells, cells)) * 255).astype(np.uint8)
    return np.asarray(Image.fromarray(grid).resize((width, height), Image.BICUBIC), dtype=np.float32) / 255


def background(rng, width, height, kind):
    """A made background: a lit studio wall, or outdoors (sky over grass or gravel)."""
    y = np.linspace(0, 1, height, dtype=np.float32)[:, None, None]
    if kind == "wall":
        top, bottom = rng.uniform(90, 230, 3), rng.uniform(50, 200, 3)
        picture = top * (1 - y) + bottom * y + (smooth_noise(rng, width, height, 6)[..., None] - 0.5) * 40
    else:
        horizon = int(height * rng.uniform(0.35, 0.6))
        sky = np.array([120, 160, 215]) * (1 - y) + np.array([205, 220, 235]) * y
        picture = np.broadcast_to(sky, (height, width, 3)).astype(np.float32).copy()
        name = "grass.png" if kind == "grass" else "gravel.png"
        texture = Image.open(skimage_data(name)).convert("L").resize((width, height - horizon), Image.BICUBIC)
        tint = np.array([70, 120, 50]) if kind == "grass" else np.array([140, 125, 105])
        ground = np.asarray(texture, dtype=np.float32)[..., None] / 255 * tint * 1.4 + tint * 0.3
        picture[horizon:] = ground
    picture += rng.normal(0, 3, picture.shape)
    return Image.fromarray(np.clip(picture, 0, 255).astype(np.uint8), "RGB")


def landscape(rng, width, height):
    """A landscape without people: sky, two ranges of hills, grass."""
    picture = background(rng, width, height, "grass")
    draw = ImageDraw.Draw(picture)
    for shade, base in ((np.array([95, 110, 130]), 0.35), (np.array([60, 85, 60]), 0.45)):
        walk = np.cumsum(rng.normal(0, height * 0.01, width // 8 + 2))
        outline = [(i * 8, height * base + walk[i] - walk.mean()) for i in range(len(walk))]
        draw.polygon(outline + [(width, height), (0, height)], fill=tuple(int(c) for c in shade))
    grass = background(rng, width, height, "grass")
    cut = int(height * 0.7)
    picture.paste(grass.crop((0, cut, width, height)), (0, cut))
    return picture.filter(ImageFilter.GaussianBlur(1))


def group_photo(rng, person, width, height, count, widths, tilts=0.0, kind=None, attempts=400):
    """count people in one or two rows on a made background, each face's width a fraction of the photo's width
    drawn from widths (lo, hi), the front row's a little larger and standing in the back row's gaps; every face
    wholly inside the photo and hidden by nobody else. Returns the photo and its face boxes (whole pixels, the
    copies' boxes rounded outwards), largest first."""
    kind = kind or ["wall", "grass", "gravel"][rng.integers(3)]
    back = count if count <= 3 else (count + 1) // 2
    rows = [back, count - back] if count > back else [back]
    for _ in range(attempts):
        placed = []  # (copy, x, y), pasted in this order: the front row last
        faces = []
        row_bottom = 0.0
        for r, n in enumerate(rows):
            face_w = width * rng.uniform(*widths) * (1.15 if r else 1.0)
            for i in range(n):
                copy, (fl, ft, fr, fb) = transformed_person(
                    person, face_w * rng.uniform(0.9, 1.1), bool(rng.integers(2)),
                    rng.uniform(0.8, 1.1, 3) * rng.uniform(0.85, 1.1),
                    float(rng.uniform(-tilts, tilts)) if tilts else 0.0)
                slot = (i + 1) / rows[0] if r and n < rows[0] else (i + 0.5) / n
                cx = width * slot + rng.normal(0, width / n * 0.08)
                if r == 0:
                    face_top = height * rng.uniform(0.08, 0.28)
                else:
                    # The front row's hair starts below the back row's chins.
                    face_top = row_bottom + (fb - ft) * rng.uniform(0.55, 0.75)
                x, y = round(cx - (fl + fr) / 2), round(face_top - ft)
                placed.append((copy, x, y))
                faces.append((math.floor(fl + x), math.floor(ft + y), math.ceil(fr + x), math.ceil(fb + y)))
            row_bottom = max(f[3] for f in faces)
        if any(l < 2 or t < 2 or r > width - 2 or b > height - 2 for l, t, r, b in faces):
            continue
        if any(hidden(faces[k], placed[k + 1:]) for k in range(len(faces))):
            continue
        photo = background(rng, width, height, kind)
        for copy, x, y in placed:
            photo.paste(copy, (x, y), copy)
        faces.sort(key=lambda f: -(f[2] - f[0]) * (f[3] - f[1]))
        return photo, faces
    raise RuntimeError("no layout of %d faces fits %d x %d" % (count, width, height))


def hidden(face, later):
    """Whether the copies pasted after a face cover more than 2% of its box."""
    l, t, r, b = face
    cover = np.zeros((b - t, r - l), dtype=np.float32)
    for copy, x, y in later:
        il, it, ir, ib = max(l, x), max(t, y), min(r, x + copy.width), min(b, y + copy.height)
        if il >= ir or it >= ib:
            continue
        alpha = np.asarray(copy.getchannel("A").crop((il - x, it - y, ir - x, ib - y)), dtype=np.float32) / 255
        cover[it - t:ib - t, il - l:ir - l] = np.maximum(cover[it - t:ib - t, il - l:ir - l], alpha)
    return cover.mean() > 0.02


def save(out, name, picture, faces, entries, quality):
    picture.convert("RGB").save(os.path.join(out, name), quality=quality, optimize=True)
    entries[name] = {"width": picture.width, "height": picture.height, "faces": [list(f) for f in faces]}


def no_people(out, entries, rng, size, quality):
    # The cat may or may not look like a face to a frontal face detector; it is a photo without people all the same.
    for name in ("coffee.png", "chelsea.png", "rocket.jpg"):
        picture = Image.open(skimage_data(name)).convert("RGB")
        save(out, "none-" + name.split(".")[0] + ".jpg", picture, [], entries, quality)
    save(out, "none-landscape.jpg", landscape(rng, *size), [], entries, quality)


def fixtures(out):
    person = person_cutout()
    entries = {}
    rng = np.random.default_rng(20240601)
    # A landscape group of five with small faces (about a twelfth to a sixteenth of the width), a standing portrait
    # of three, a wide row of six, all small enough to keep in the repository.
    photo, faces = group_photo(rng, person, 1024, 683, 5, (1 / 16, 1 / 12), kind="wall")
    save(out, "group-landscape.jpg", photo, faces, entries, 65)
    photo, faces = group_photo(rng, person, 600, 900, 3, (1 / 7, 1 / 5), kind="grass")
    save(out, "group-portrait.jpg", photo, faces, entries, 65)
    photo, faces = group_photo(rng, person, 1200, 600, 6, (1 / 17, 1 / 14), tilts=6, kind="gravel")
    save(out, "group-wide.jpg", photo, faces, entries, 65)
    no_people(out, entries, rng, (900, 600), 72)
    return entries


def evaluation(out):
    person = person_cutout()
    entries = {}
    rng = np.random.default_rng(7)
    # 12 MP group photos, landscape and standing, 3 to 6 people, faces from a twentieth to a sixth of the width,
    # tilted up to 10 degrees, some softened or grainy as phone photos are.
    for i in range(24):
        width, height = (4000, 3000) if i % 3 else (3000, 4000)
        count = 3 + i % 4
        band = [(1 / 20, 1 / 15), (1 / 15, 1 / 10), (1 / 10, 1 / 6)][i % 3 if count <= 5 else 0]
        photo, faces = group_photo(rng, person, width, height, count, band, tilts=10)
        if i % 4 == 1:
            photo = photo.filter(ImageFilter.GaussianBlur(2.5))
        if i % 4 == 2:
            grain = rng.normal(0, 8, (height, width, 1))
            photo = Image.fromarray(np.clip(np.asarray(photo, dtype=np.float32) + grain, 0, 255).astype(np.uint8))
        save(out, "group-%02d.jpg" % i, photo, faces, entries, 88)
    # Real faces of many people: the hundred faces of scikit-image's Labeled Faces in the Wild sample (25 x 25,
    # cut tight around eyes, nose and mouth), each enlarged to 96 pixels with a 24-pixel grey border of context.
    lfw = np.load(skimage_data("lfw_subset.npy"))
    for part, start in (("lfw-faces", 0), ("lfw-none", 100)):
        sheet = Image.new("L", (10 * 144, 10 * 144), 128)
        faces = []
        for k in range(100):
            tile = Image.fromarray((lfw[start + k] * 255).round().astype(np.uint8)).resize((96, 96), Image.BICUBIC)
            x, y = (k % 10) * 144 + 24, (k // 10) * 144 + 24
            sheet.paste(tile, (x, y))
            faces.append((x, y, x + 96, y + 96))
        save(out, part + ".jpg", sheet, faces if part == "lfw-faces" else [], entries, 90)
    no_people(out, entries, rng, (4000, 3000), 90)
    for name in ("hubble_deep_field.jpg", "motorcycle_left.png", "brick.png", "retina.jpg"):
        picture = Image.open(skimage_data(name)).convert("RGB")
        save(out, "none-" + name.split(".")[0] + ".jpg", picture, [], entries, 90)
    return entries


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("fixtures", "evaluation"):
        sys.exit(__doc__)
    out = sys.argv[2]
    os.makedirs(out, exist_ok=True)
    entries = fixtures(out) if sys.argv[1] == "fixtures" else evaluation(out)
    # One line a photo, so that a change of the set reads as a change of its photos.
    lines = ["  %s: %s" % (json.dumps(name), json.dumps(entries[name])) for name in sorted(entries)]
    with open(os.path.join(out, "faces.json"), "w") as f:
        f.write("{\n" + ",\n".join(lines) + "\n}\n")


if __name__ == "__main__":
    main()
