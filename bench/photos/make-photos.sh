#!/usr/bin/env bash
# make-photos.sh - the benchmark photos, made from pinned Debian wallpaper packages and seeded noise, so that every
# machine measures on the same bytes.
#
#   bash bench/photos/make-photos.sh              # the JPEG set, 1-3 minutes on 2 cores
#   bash bench/photos/make-photos.sh --formats    # the JPEG set (kept when it still checks) and formats/, 4-5 min
#                                                 # more (x265 takes 500 s of CPU; more on a busy machine)
#   bash bench/photos/make-photos.sh --colour     # the JPEG set (kept when it still checks) and colour/, a minute
#   options: --jobs N (default 2)
#
# Output: $TESSALY_BENCH, else build/bench-photos in this repository (the benchmarks look in the same place).
#   one/photo12.jpg        12 MP real photo, detailed (forest stream): the main test photo
#   one/smooth12.jpg       12 MP real photo, smooth (leaves and sky)
#   one/busy12.jpg         12 MP real photo of a painting, busy
#   one/synth12.jpg        12 MP synthetic: gradients, texture, shapes, grain
#   one/portrait12-o6.jpg  12 MP portrait photo stored sideways (4000 x 3000) with EXIF Orientation 6, as phones do
#   one/camera-5mp.jpg     an untouched camera file (KONICA MINOLTA DiMAGE Z5, 2560 x 1920, 4:2:2)
#   folder/IMG_0001..0060.jpg  odd numbers 12 MP, even numbers 3 MP; two in three real (some mirrored, zoomed,
#                          with grain; one portrait source; six stored sideways with Orientation 6), one synthetic
#   big/IMG_0001..2000.jpg relative links to the 60 folder photos: a big folder to list
#   collage/in1..in8.jpg   relative links to eight 12 MP folder photos with Orientation 1
#   --formats adds:
#   formats/heic/IMG_0001..0060.heic  the folder photos by heif-enc -q 50 -t 320 (x265 preset medium), with a
#                          320-pixel thumbnail inside; the sideways ones carry an irot box on the photo and its
#                          thumbnail besides their EXIF Orientation, as phones write them
#   one/photo12.heic       the same for one/photo12.jpg
#   formats/png/           8-bit RGB (12 MP and 3 MP), RGBA, 16-bit RGB, palette, Adam7 interlaced
#   formats/webp/          lossy (12 MP and 3 MP), lossless, lossy with alpha, lossless with alpha
#   --colour adds:
#   colour/photo12-p3.jpg, -adobe.jpg   one/photo12.jpg's pixels converted to Display P3 and Adobe RGB (1998) by
#                          Little CMS, cjpeg -quality 90, the profile in APP2 (profiles made by Little CMS, also
#                          as colour/p3.icc and colour/adobe.icc)
#   colour/photo12-cmyk.jpg  the same in CMYK by Ghostscript's SWOP press profile (libgs-common), Adobe-inverted
#   colour/photo12-p3-heic.heic  the Display P3 pixels by heif-enc, its ICC profile in the colr box
#   colour/folder-p3/IMG_0001..0060.jpg  the folder photos with the Display P3 profile added: the same coded pixels
#   MANIFEST.tsv (file, size, bytes, orientation, source; the tool versions), SHA256SUMS
# JPEGs are q90 baseline 4:2:0 by cjpeg with the camera's EXIF block (make, model, exposure), their own size,
# orientation and dates, and a 160 x 120 EXIF thumbnail.
#
# Same tool versions => same bytes: the run compares its SHA256SUMS with expected.sha256 beside this script,
# made with libjpeg-turbo-progs 1:2.1.5-2, libimage-exiftool-perl 12.57+dfsg-1, python3-numpy 1:1.24.2-1+deb12u1,
# python3-pil 9.4.0-1.1+deb12u1, libheif-examples 1.15.1-1+deb12u3 (libx265-199 3.5-2+b1), webp 1.2.4-0.2+deb12u1.
# Another version may give other bytes of the same pictures: that is reported, not refused.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
out=${TESSALY_BENCH:-$repo/build/bench-photos}
jobs=2
formats=0
colour=0
args=("$@")
while [ $# -gt 0 ]; do
    case $1 in
        --formats) formats=1 ;;
        --colour) colour=1 ;;
        --jobs) jobs=${2:?--jobs needs a number}; shift ;;
        -h | --help) sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
        *) echo "make-photos: unknown option $1 (see --help)" >&2; exit 2 ;;
    esac
    shift
done
[[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "make-photos: --jobs needs a number, not $jobs" >&2; exit 2; }

# The whole run is bounded: a stuck download or encoder ends it instead of a benchmark session. timeout runs
# the work in a process group of its own, which the terminal's Ctrl-C does not reach: pass it on.
if [ -z "${_TESSALY_PHOTOS_TIMED:-}" ]; then
    limit=$((formats ? 3600 : 900))
    start=$SECONDS
    rc=0
    _TESSALY_PHOTOS_TIMED=1 timeout "$limit" bash "$0" "${args[@]}" &
    child=$!
    trap 'kill -TERM "$child" 2>/dev/null' INT TERM HUP
    wait "$child" || rc=$?
    if kill -0 "$child" 2>/dev/null; then
        rc=0
        wait "$child" || rc=$?
    fi
    [ $rc -eq 124 ] && echo "make-photos: stopped after $limit s" >&2
    [ $rc -ne 0 ] && [ -d "$out/.staging" ] && echo "make-photos: nothing half-made was put in place" >&2
    [ $rc -eq 0 ] && echo "make-photos: done in $((SECONDS - start)) s: $out"
    exit $rc
fi

py=/usr/bin/python3   # Debian's python, where python3-numpy and python3-pil install
packages=(libjpeg-turbo-progs libimage-exiftool-perl python3-numpy python3-pil)
[ $formats = 1 ] && packages+=(libheif-examples webp)
[ $colour = 1 ] && packages+=(libheif-examples libgs-common liblcms2-2)
source "$repo/tools/ensure-packages.sh"
ensure_packages "${packages[@]}"

# ---- the real photos: pinned packages, checked by sha256 ------------------------------------------------------
src=$out/src
debs='a99ff6a3bfe451e4cc0682ecb3cc82e71740626d59e4845ae34a0a0e45421eab  lomiri-wallpapers-16.04_20.04.0-2_all.deb
d44e89b8473aafe64a5b678f014862dc31335aaaf18665c544d985d854f1a709  lomiri-wallpapers-20.04_20.04.0-2_all.deb
7bf4c2209f34b4f61ba6d24c8b58c28b361e82e4b943aae6d42c030169af9e04  mate-backgrounds_1.26.0-1_all.deb'
photos='4c119350ead80201fe256850c3d316309ddfb4bdf10b235ce982dcde0c667c05  usr/share/backgrounds/life_by_Aitzol_Berasategi.jpg
af5af17841009732def24b09bb1e669a1b09d2b4bdeee7812c371101c30d2bb3  usr/share/backgrounds/Dragonfly_by_Bolly.jpg
474dab6a4b9f94dc76c29dfe30e9f5db4af0fd2e33fe5d695f8152b371efca18  usr/share/backgrounds/sunset_by_Aitzol_Berasategi.jpg
a5634d1ab5e41a3568e92d4a894a500c92b891f9ff734e50bd224d6e185a605f  usr/share/backgrounds/seeding_by_Clements_Engelhardt.jpg
bd86b081f9975e2b83527f71e49b9271a8ab40885428395969d9f7d834d7f050  usr/share/backgrounds/Bridge_by_Sander_Klootwijk.jpg
414d0072b2f6f2c555deafeaef6e45c4fed6fa9ad26eba6560ca8803959cf97a  usr/share/backgrounds/picosdeeuropa_by_Aitzol_Berasategi.jpg
66268e7b48f8854d36a28765fac6e23ec1aee251daa6da1f64715f201020ad36  usr/share/backgrounds/aitzgorri_by_Aitzol_Berasategi.jpg
cc40e313c74e421edffe3403def413c16878ce14661cce7ec5915baeab35538d  usr/share/backgrounds/friends_by_Aitzol_Berasategi.jpg
6572410c09f4492c74ccadde133565a14c0161617d5917d4c820c66d65a44ba7  usr/share/backgrounds/Kleiber_by_Lukas_Baubkus.jpg
d2e96e6d4da40dd804b3d0ce295e94de04a2d7d9b6785d42cd9d92ba58bced74  usr/share/backgrounds/Wine_by_Jakkub_Mede.jpg
19c78500ac00a622e19907ab9cc7d06d46fe08c4a6142759a84195696150ec07  usr/share/backgrounds/mate/nature/Wood.jpg
7ab602cd55aedd107743973353e58771860d1a74a0cd0701e8351096535edde8  usr/share/backgrounds/mate/abstract/Elephants_5640x3172.jpg'

checks() { [ -d "$1" ] && (cd "$1" && printf '%s\n' "$2" | sha256sum --quiet --check --status - 2>/dev/null); }
if ! checks "$src/x" "$photos"; then
    mkdir -p "$src/debs"
    rm -rf "$src/x"
    mkdir -p "$src/x"
    while read -r _ deb; do
        if [ ! -f "$src/debs/$deb" ]; then
            IFS=_ read -r name version _ <<<"$deb"
            # As root, apt's download sandbox user cannot write here; run as root instead.
            (cd "$src/debs" && apt-get download -q -o APT::Sandbox::User=root "$name=$version" >/dev/null) || {
                echo "make-photos: apt-get download $name=$version failed (apt-get update first?)" >&2
                exit 1
            }
        fi
    done <<<"$debs"
    checks "$src/debs" "$debs" || {
        echo "make-photos: downloaded packages differ from the pinned ones (sha256); remove $src/debs to retry" >&2
        exit 1
    }
    while read -r _ deb; do
        dpkg-deb --fsys-tarfile "$src/debs/$deb" | tar -x -C "$src/x" --wildcards './usr/share/backgrounds/*.jpg'
    done <<<"$debs"
    checks "$src/x" "$photos" || { echo "make-photos: source photos differ from the pinned ones (sha256)" >&2; exit 1; }
fi

# ---- the JPEG set ---------------------------------------------------------------------------------------------
# Made aside in .staging and moved in whole, so a stopped run leaves the old set or none, never half of one.
jpeg_set_checks() {
    [ -f "$out/SHA256SUMS" ] && grep -q ' one/photo12.jpg$' "$out/SHA256SUMS" &&
        (cd "$out" && grep -E ' (one|folder)/[^ ]*\.jpg$' SHA256SUMS | sha256sum --quiet --check --status -) &&
        [ -L "$out/big/IMG_2000.jpg" ] && [ -L "$out/collage/in8.jpg" ]
}
make_jpeg_set() {
    local stage=$out/.staging
    rm -rf "$stage"
    mkdir -p "$stage"
    echo "make-photos: JPEGs into $stage ($jobs jobs)"
    "$py" "$here/make_photos.py" jpeg "$stage" "$src/x" "$jobs"
    exiftool -@ "$stage/.work/exif.args" >/dev/null
    cp "$src/x/usr/share/backgrounds/mate/nature/Wood.jpg" "$stage/one/camera-5mp.jpg"
    # The other formats stay only while the JPEGs they were made from are the same bytes.
    if [ -f "$out/one/photo12.heic" ] && cmp -s "$stage/one/photo12.jpg" "$out/one/photo12.jpg" &&
        diff -rq "$stage/folder" "$out/folder" >/dev/null 2>&1; then
        mv "$out/one/photo12.heic" "$stage/one/"
    else
        rm -rf "$out/formats"
    fi
    rm -rf "$out/colour"
    rm -f "$out/SHA256SUMS" "$out/MANIFEST.tsv"
    for d in one folder collage big; do
        rm -rf "${out:?}/$d"
        mv "$stage/$d" "$out/$d"
    done
    rm -rf "$stage"
}

mkdir -p "$out"
if [ $((formats + colour)) -gt 0 ] && jpeg_set_checks; then
    echo "make-photos: the JPEG set in $out still checks against its SHA256SUMS; kept"
else
    make_jpeg_set
fi
if [ $formats = 1 ]; then
    echo "make-photos: HEIC, PNG and WebP into $out/formats ($jobs jobs)"
    "$py" "$here/make_photos.py" formats "$out" "$jobs"
    rm -rf "$out/.work"
fi
if [ $colour = 1 ]; then
    echo "make-photos: tagged twins into $out/colour ($jobs jobs)"
    rm -rf "$out/colour"
    "$py" "$here/make_photos.py" colour "$out" "$jobs"
    rm -rf "$out/.work"
fi

# ---- check, list, compare -------------------------------------------------------------------------------------
broken=$(cd "$out" && find -L big collage -type l | head -n 3)
[ -z "$broken" ] || { echo "make-photos: links that lead nowhere: $broken" >&2; exit 1; }
{
    "$py" "$here/make_photos.py" manifest "$out"
    echo "# made with"
    dpkg-query -W libjpeg-turbo-progs libimage-exiftool-perl python3-numpy python3-pil libheif-examples \
        libx265-199 webp liblcms2-2 libgs-common 2>/dev/null | sed 's/^/# /'
} >"$out/MANIFEST.tsv.part"
mv "$out/MANIFEST.tsv.part" "$out/MANIFEST.tsv"
(cd "$out" && find one folder $([ -d formats ] && echo formats) $([ -d colour ] && echo colour) -type f \
    ! -name '*.part' | LC_ALL=C sort |
    xargs sha256sum) >"$out/SHA256SUMS.part"
mv "$out/SHA256SUMS.part" "$out/SHA256SUMS"

# Reported, not refused: other tool versions may encode the same pictures into other bytes.
"$py" - "$out/SHA256SUMS" "$here/expected.sha256" <<'PY'
import os, sys
def sums(path):
    return dict(reversed(l.split(None, 1)) for l in open(path).read().splitlines()) if os.path.exists(path) else {}
made, expected = sums(sys.argv[1]), sums(sys.argv[2])
same = [f for f in made if expected.get(f) == made[f]]
differ = [f for f in made if f in expected and expected[f] != made[f]]
unknown = [f for f in made if f not in expected]
print("make-photos: %d of %d files identical to bench/photos/expected.sha256" % (len(same), len(made)))
if differ:
    print("make-photos: WARNING: %d differ (other tool versions?), e.g. %s" % (len(differ), ", ".join(differ[:3])),
          file=sys.stderr)
if unknown:
    print("make-photos: WARNING: %d not listed there, e.g. %s" % (len(unknown), ", ".join(unknown[:3])),
          file=sys.stderr)
PY
(cd "$out" && du -sh --apparent-size one folder $([ -d formats ] && echo formats/*) $([ -d colour ] && echo colour) |
    tr '\t\n' ' ' && echo)
