#!/usr/bin/env bash
# Times our composition next to its peers in one run and prints the figures side by side:
#   - placing one 12 MP photo (bench_place_photo) against `djpeg -bmp` of the same file;
#   - the whole `tessaly-cli compose --layout 8` process against the ImageMagick collage of the same eight
#     photos (box-filtered cover resize and centred extent per slot on a white 2100 x 1500 canvas);
#   - the resident memory of the CLI holding eight placed 12 MP photos;
#   - flattening and the canvas view's repaint.
# Usage: bash bench/peers.sh [BUILD_DIR]   (default: build). Photos: $TESSALY_BENCH or build/bench-photos, made by
# bash bench/photos/make-photos.sh. Other benchmarks may add their own sections below.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
photos=${TESSALY_BENCH:-$(cd "$here/.." && pwd)/build/bench-photos}
photo=$photos/one/photo12.jpg
collage=("$photos"/collage/in{1..8}.jpg)

for f in "$photo" "${collage[@]}"; do
    [ -f "$f" ] || { echo "peers.sh: missing $f; run: bash bench/photos/make-photos.sh" >&2; exit 1; }
done
source "$here/../tools/ensure-packages.sh"
ensure_packages hyperfine libjpeg-turbo-progs imagemagick
# The real ImageMagick: /usr/bin/convert may be shadowed by a stand-in earlier on PATH.
convert=$(command -v convert-im6.q16 || echo /usr/bin/convert)
cli=$build/src/cli/tessaly-cli
for program in "$cli" "$build/bench/bench_place_photo" "$build/bench/bench_flatten"; do
    [ -x "$program" ] || { echo "peers.sh: build $program first (cmake --build $build)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# ImageMagick: each photo decoded at full size, box-resized to cover its slot, centred and cut to the slot.
slots=("100 100" "587 100" "1075 100" "1562 100" "100 775" "587 775" "1075 775" "1562 775")
im=("$convert" -size 2100x1500 xc:white)
for i in "${!collage[@]}"; do
    read -r x y <<<"${slots[$i]}"
    im+=("(" "${collage[$i]}" -filter box -resize 438x625^ -gravity center -extent 438x625 ")"
         -gravity northwest -geometry "+$x+$y" -composite)
done
im+=("$work/imagemagick.ppm")
quote() { printf '%q ' "$@"; }

echo "== placing one 12 MP photo vs djpeg -bmp ($photo)"
hyperfine -N --warmup 3 --runs 15 --export-json "$work/djpeg.json" \
    -n "djpeg -bmp" "djpeg -bmp -outfile /dev/null $photo" >/dev/null
"$build/bench/bench_place_photo" --benchmark_format=json --benchmark_out="$work/place.json" \
    --benchmark_out_format=json >/dev/null

echo "== tessaly-cli compose --layout 8 vs ImageMagick collage"
hyperfine --warmup 1 --runs 5 --export-json "$work/collage.json" \
    -n "tessaly-cli compose --layout 8" "$(quote "$cli" compose --layout 8 --out "$work/cli.png" "${collage[@]}")" \
    -n "ImageMagick collage" "$(quote "${im[@]}")" >/dev/null

echo "== memory"
/usr/bin/time -f "%M" -o "$work/cli-rss.txt" "$cli" compose --layout 8 --out "$work/cli.png" "${collage[@]}"
/usr/bin/time -f "%M" -o "$work/djpeg-rss.txt" djpeg -bmp -outfile /dev/null "$photo"

echo "== flatten and repaint"
"$build/bench/bench_flatten" --benchmark_format=json --benchmark_out="$work/flatten.json" \
    --benchmark_out_format=json >/dev/null
if [ -x "$build/bench/bench_canvas_view" ]; then
    QT_QPA_PLATFORM=offscreen "$build/bench/bench_canvas_view" --benchmark_out="$work/view.json" \
        --benchmark_out_format=json >/dev/null 2>&1
fi

python3 - "$work" <<'PY'
import json, os, sys
work = sys.argv[1]
def hyper(name):
    return {r["command"]: r for r in json.load(open(os.path.join(work, name)))["results"]}
def gbench(name):
    path = os.path.join(work, name)
    if not os.path.exists(path):
        return {}
    return {b["name"].split("/")[0]: b for b in json.load(open(path))["benchmarks"]}
def ms(b):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
    return b["real_time"] * scale

djpeg = hyper("djpeg.json")["djpeg -bmp"]
place = gbench("place.json")
collage = hyper("collage.json")
flatten = gbench("flatten.json")
view = gbench("view.json")
rows = []
d = djpeg["mean"] * 1e3
p = ms(place["BM_PlacePhoto"])
rows.append(("place 12 MP photo", f"{p:.1f} ms", f"djpeg -bmp {d:.1f} ms", f"{p / d:.2f}x (limit 1.20x)"))
# CPU time as well: on a busy machine wall times also measure the neighbours.
dc = (djpeg["user"] + djpeg["system"]) * 1e3
pc = place["BM_PlacePhoto"]["cpu_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[place["BM_PlacePhoto"]["time_unit"]]
rows.append(("  CPU time", f"{pc:.1f} ms", f"djpeg -bmp {dc:.1f} ms", f"{pc / dc:.2f}x"))
rows.append(("  decode only, in memory", f"{ms(place['BM_DecodeOnly']):.1f} ms", "", ""))
c = collage["tessaly-cli compose --layout 8"]["mean"]
m = collage["ImageMagick collage"]["mean"]
rows.append(("compose --layout 8, 8 x 12 MP", f"{c * 1e3:.0f} ms", f"ImageMagick {m * 1e3:.0f} ms",
             f"{m / c:.1f}x faster (goal 3x)"))
cc = collage["tessaly-cli compose --layout 8"]
mc = collage["ImageMagick collage"]
rows.append(("  CPU time", f"{(cc['user'] + cc['system']) * 1e3:.0f} ms",
             f"ImageMagick {(mc['user'] + mc['system']) * 1e3:.0f} ms", ""))
rss = int(open(os.path.join(work, "cli-rss.txt")).read().split()[-1]) / 1024
drss = int(open(os.path.join(work, "djpeg-rss.txt")).read().split()[-1]) / 1024
rows.append(("resident, 8 placed 12 MP photos", f"{rss:.0f} MB", f"djpeg, one photo {drss:.0f} MB", "limit 520 MB"))
rows.append(("FlattenCanvas, 8 x 12 MP", f"{ms(flatten['BM_FlattenEight12MP']):.1f} ms", "", ""))
rows.append(("  slot pictures kept (as drawn)", f"{ms(flatten['BM_FlattenEight12MPPicturesKept']):.1f} ms", "", ""))
rows.append(("PNG of the print", f"{ms(flatten['BM_EncodePngOfThePrint']):.1f} ms", "", ""))
if view:
    rows.append(("CanvasView repaint 1280x800", f"{ms(view['BM_CanvasViewRepaint']):.2f} ms", "", "limit 16 ms"))
    rows.append(("  after all 8 slots changed", f"{ms(view['BM_CanvasViewRepaintAfterAllSlotsChanged']):.1f} ms", "", ""))
    rows.append(("  after a resize", f"{ms(view['BM_CanvasViewRepaintAfterResize']):.2f} ms", "", ""))
width = [max(len(r[i]) for r in rows) for i in range(4)]
print()
for r in rows:
    print("  ".join(r[i].ljust(width[i]) for i in range(4)).rstrip())
print(f"\n(load average at the end: {os.getloadavg()[0]:.2f} on {os.cpu_count()} cores)")
PY
