#!/usr/bin/env bash
# peers-big-folder.sh - a folder of 2,000 photos (12 MP and 3 MP) in the photo browser's pane, cold and on a
# revisit, against `vipsthumbnail -s 130` over the same files, in one run.
#
#   bash bench/peers-big-folder.sh [BUILD_DIR]      # default: build
#
# Photos: big/ of bench/photos/make-photos.sh (2,000 links to the 60 folder photos) in $TESSALY_BENCH or
# build/bench-photos. Targets: items shown <= 150 ms, first screen <= 300 ms cold and <= 100 ms on a revisit,
# all thumbnails cold <= 0.35x vipsthumbnail's time, all again on a revisit <= 1 s, no stall of the window's
# event loop over 50 ms, <= 150 MB above idle.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/ensure-packages.sh
ensure_packages libvips-tools

BUILD=${1:-build}
PHOTOS=${TESSALY_BENCH:-$PWD/build/bench-photos}
FOLDER=$PHOTOS/big
if [ ! -d "$FOLDER" ]; then
    echo "missing $FOLDER: run bash bench/photos/make-photos.sh first" >&2
    exit 1
fi
cmake --build "$BUILD" --target bench_list_folder_ui >/dev/null
PANE=$BUILD/bench/bench_list_folder_ui

OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
mkdir -p "$OUT/vips" "$OUT/cache"

echo "== $(ls "$FOLDER" | wc -l) photos in $FOLDER, $(nproc) cores"
cold=$("$PANE" "$FOLDER" --cache "$OUT/cache" 2>/dev/null)
warm=$("$PANE" "$FOLDER" --cache "$OUT/cache" 2>/dev/null)
start=$(date +%s%N)
vipsthumbnail -s 130 -o "$OUT/vips/%s.jpg" "$FOLDER"/*.jpg
vips=$(( ($(date +%s%N) - start) / 1000000 ))e-3

python3 - "$cold" "$warm" "$vips" <<'PY'
import sys
def fields(line):
    parts = line.split()
    return {parts[i]: float(parts[i + 1]) for i in range(0, len(parts) - 1, 2)}
cold, warm, vips = fields(sys.argv[1]), fields(sys.argv[2]), float(sys.argv[3])
rows = [
    ("all items shown (cold)", f"{cold['items_ms']:.0f} ms", "<= 150 ms"),
    ("first screen of thumbnails (cold)", f"{cold['first_screen_ms']:.0f} ms", "<= 300 ms"),
    ("all thumbnails made (cold)", f"{cold['all_ms'] / 1000:.1f} s = {cold['all_ms'] / 1000 / vips:.2f}x vipsthumbnail ({vips:.1f} s)", "<= 0.35x"),
    ("all thumbnails again (revisit)", f"{warm['all_ms']:.0f} ms", "<= 1000 ms"),
    ("first screen again (revisit)", f"{warm['first_screen_ms']:.0f} ms", "<= 100 ms"),
    ("longest event-loop stall", f"{max(cold['max_stall_ms'], warm['max_stall_ms']):.0f} ms", "<= 50 ms"),
    ("memory above idle", f"{max(cold['above_idle_kb'], warm['above_idle_kb']) / 1024:.0f} MB", "<= 150 MB"),
]
print()
for what, measured, target in rows:
    print(f"{what:36}{measured:48}{target}")
PY
