#!/usr/bin/env bash
# make-face-set.sh - the face finder's evaluation set for bench_face_detection, in build/bench-photos/faces (or
# $TESSALY_BENCH/faces): 24 group photos of 12 MP with faces at known places, scikit-image's sample of real faces
# and photos without people, with faces.json. Made by tests/support/make_face_photos.py from Debian's
# python3-skimage; the same package versions make the same bytes. About seven minutes on 2 cores.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
out="${TESSALY_BENCH:-$repo/build/bench-photos}/faces"
source "$repo/tools/ensure-packages.sh"
ensure_packages python3-pil python3-numpy python3-skimage
rm -rf "$out.part"
/usr/bin/python3 "$repo/tests/support/make_face_photos.py" evaluation "$out.part"
rm -rf "$out"
mv "$out.part" "$out"
echo "make-face-set: $(ls "$out" | wc -l) files in $out"
