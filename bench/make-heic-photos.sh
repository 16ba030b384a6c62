#!/usr/bin/env bash
# Makes HEIC twins of the benchmark photos, as a phone stores them (lossy HEVC, a 320-pixel thumbnail inside, the
# JPEG's Exif block kept), with libheif's own encoder:
#   one/photo12.heic        from one/photo12.jpg (4000 x 3000)
#   folder-heic/IMG_NNNN.heic  from each folder/IMG_NNNN.jpg (60 photos, 12 and 3 MP)
# The JPEGs come first (see bench/README.md). heif-enc writes no rotation box from an Exif orientation, so the
# few folder photos stored sideways stay sideways in their twins. About 15 minutes on two cores; photos already
# made are kept. Usage: bash bench/make-heic-photos.sh
set -euo pipefail

photos=${TESSALY_BENCH:-/tmp/tessaly-bench}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../tools/ensure-packages.sh"
ensure_packages libheif-examples
[ -f "$photos/one/photo12.jpg" ] || { echo "make-heic-photos: no benchmark photos in $photos" >&2; exit 1; }

encode() {  # JPEG, HEIC
    [ -s "$2" ] && return 0
    heif-enc --quality 75 --thumb 320 -o "$2.part" "$1" >/dev/null
    mv "$2.part" "$2"
}

encode "$photos/one/photo12.jpg" "$photos/one/photo12.heic"
mkdir -p "$photos/folder-heic"
for jpeg in "$photos"/folder/*.jpg; do
    name=$(basename "$jpeg" .jpg)
    encode "$jpeg" "$photos/folder-heic/$name.heic"
done
echo "make-heic-photos: $(ls "$photos/folder-heic" | wc -l) photos in $photos/folder-heic"
