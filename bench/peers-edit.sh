#!/usr/bin/env bash
# peers-edit.sh - one brightness step on a 12 MP photo against ImageMagick's -modulate 110 in HSB, side by side
# in one run, plus the quarter turn against a plain copy and the trimming dialog's frame-drag repaint.
#
#   bash bench/peers-edit.sh [BUILD_DIR]     # default: build; RUNS=n for more hyperfine runs (default 5)
#
# ImageMagick's cost is its whole -modulate run minus its decode-only run of the same file.
# Targets: brightness step <= 0.25x ImageMagick's modulate cost; quarter turn
# <= 3x a plain copy; frame-drag repaint < 16 ms at the dialog's default size.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/ensure-packages.sh
ensure_packages hyperfine imagemagick

BUILD=${1:-build}
PHOTO=${TESSALY_BENCH:-$PWD/build/bench-photos}/one/photo12.jpg
if [ ! -f "$PHOTO" ]; then
    echo "missing $PHOTO: run bash bench/photos/make-photos.sh first" >&2
    exit 1
fi
cmake --build "$BUILD" --target bench_edit bench_trim_view >/dev/null

OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT

echo "== $PHOTO ($(nproc) cores)"
hyperfine --warmup 1 --runs "${RUNS:-5}" --export-json "$OUT/magick.json" \
    -n "convert decode only" "convert $PHOTO null:" \
    -n "convert -modulate 110 (HSB)" "convert $PHOTO -define modulate:colorspace=HSB -modulate 110 null:"
"$BUILD/bench/bench_edit" --benchmark_format=json --benchmark_out="$OUT/edit.json" >/dev/null
QT_QPA_PLATFORM=offscreen "$BUILD/bench/bench_trim_view" --benchmark_format=json \
    --benchmark_out="$OUT/view.json" >/dev/null 2>&1

python3 - "$OUT/magick.json" "$OUT/edit.json" "$OUT/view.json" <<'PY'
import json, sys
magick = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
ours = {b["name"].split("/")[0]: b["real_time"] for b in json.load(open(sys.argv[2]))["benchmarks"]}
view = {b["name"].split("/")[0]: b["real_time"] for b in json.load(open(sys.argv[3]))["benchmarks"]}
decode = magick["convert decode only"] * 1000
modulate = magick["convert -modulate 110 (HSB)"] * 1000 - decode
print()
print(f"{'':42}{'ms':>9}")
print(f"{'ImageMagick decode only':42}{decode:9.1f}")
print(f"{'ImageMagick -modulate 110 (HSB), minus decode':42}{modulate:9.1f}")
for name in ("BM_BrightnessStep", "BM_BrightnessStepPortable", "BM_PlainCopy", "BM_QuarterTurnClockwise",
             "BM_QuarterTurnCounterClockwise"):
    print(f"{name:42}{ours[name]:9.1f}")
print(f"{'BM_TrimFrameDragRepaint':42}{view['BM_TrimFrameDragRepaint']:9.2f}")
print()
print(f"brightness / modulate      = {ours['BM_BrightnessStep'] / modulate:.3f}x (target <= 0.25)")
print(f"portable / modulate        = {ours['BM_BrightnessStepPortable'] / modulate:.3f}x (no AVX2)")
print(f"turn cw / copy             = {ours['BM_QuarterTurnClockwise'] / ours['BM_PlainCopy']:.2f}x (target <= 3)")
print(f"turn ccw / copy            = {ours['BM_QuarterTurnCounterClockwise'] / ours['BM_PlainCopy']:.2f}x (target <= 3)")
print(f"frame drag repaint         = {view['BM_TrimFrameDragRepaint']:.2f} ms (target < 16)")
PY
