#!/usr/bin/env bash
# peers-browse.sh - the photo browser's folder listing against the common thumbnailers, side by side in one run,
# and the memory a 500-photo listing takes above the idle process and the idle pane.
#
#   bash bench/peers-browse.sh [BUILD_DIR]     # default: build; RUNS=n for more hyperfine runs (default 3)
#
# Photos: the 60-photo folder of bench/photos/make-photos.sh in $TESSALY_BENCH or build/bench-photos.
# Targets: listing at most 0.5x the time of `vipsthumbnail -s 130`, at least 10x faster than
# `mogrify -thumbnail 130x130`; under 150 MB resident above idle for 500 photos.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/ensure-packages.sh
ensure_packages hyperfine libvips-tools imagemagick

BUILD=${1:-build}
PHOTOS=${TESSALY_BENCH:-$PWD/build/bench-photos}
FOLDER=$PHOTOS/folder
if [ ! -d "$FOLDER" ]; then
    echo "missing $FOLDER: run bash bench/photos/make-photos.sh first" >&2
    exit 1
fi
cmake --build "$BUILD" --target bench_list_folder bench_list_folder_ui >/dev/null
LIST=$BUILD/bench/bench_list_folder
LIST_UI=$BUILD/bench/bench_list_folder_ui

OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
mkdir -p "$OUT/vips" "$OUT/magick" "$OUT/folder500"

echo "== Listing $FOLDER ($(ls "$FOLDER"/*.jpg | wc -l) photos, $(nproc) cores)"
hyperfine --warmup 1 --runs "${RUNS:-3}" --export-json "$OUT/times.json" \
    -n "tessaly listing" "$LIST $FOLDER" \
    -n "vipsthumbnail -s 130" "vipsthumbnail -s 130 -o $OUT/vips/%s.jpg $FOLDER/*.jpg" \
    -n "mogrify -thumbnail 130x130" "mogrify -path $OUT/magick -thumbnail 130x130 $FOLDER/*.jpg"

python3 - "$OUT/times.json" <<'PY'
import json, sys
runs = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
ours = runs["tessaly listing"]["mean"]
vips = runs["vipsthumbnail -s 130"]["mean"]
magick = runs["mogrify -thumbnail 130x130"]["mean"]
print()
print(f"{'':28}{'mean s':>9}{'user s':>9}")
for name, r in runs.items():
    print(f"{name:28}{r['mean']:9.3f}{r['user']:9.3f}")
print()
print(f"tessaly / vipsthumbnail  = {ours / vips:.2f}x time   (target <= 0.5)")
print(f"mogrify / tessaly        = {magick / ours:.1f}x faster (target >= 10)")
PY

# 500 photos: the 60 linked over and over.
for i in $(seq 0 499); do
    ln -s "$FOLDER/$(printf 'IMG_%04d.jpg' $((i % 60 + 1)))" "$OUT/folder500/$(printf 'P%04d.jpg' "$i")"
done
echo
echo "== Memory listing 500 photos (kB; target: above idle < 153600)"
echo "core process: $("$LIST" "$OUT/folder500")"
echo "browser pane: $("$LIST_UI" "$OUT/folder500" 2>/dev/null)"
