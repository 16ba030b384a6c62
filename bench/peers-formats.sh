#!/usr/bin/env bash
# peers-formats.sh - a phone's HEIC photo against the same photo as JPEG, side by side in one run:
#   - placing the 12 MP photo (bench_place_photo: read, decode, crop) as JPEG and as HEIC, with djpeg -bmp and
#     heif-convert (libheif's own tool, to y4m: its decode without colour conversion) of the same files;
#   - the whole `tessaly-cli compose --layout 2` process with the one photo, and its resident memory peak;
#   - listing the 60-photo folder (bench_list_folder: thumbnails on all cores) as JPEG and as HEIC.
# Usage: bash bench/peers-formats.sh [BUILD_DIR]   (default: build). Photos: $TESSALY_BENCH or build/bench-photos,
# with their HEIC twins, made by bash bench/photos/make-photos.sh --formats.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
photos=${TESSALY_BENCH:-$(cd "$here/.." && pwd)/build/bench-photos}
jpeg=$photos/one/photo12.jpg
heic=$photos/one/photo12.heic
for f in "$jpeg" "$heic" "$photos/folder" "$photos/formats/heic"; do
    [ -e "$f" ] || { echo "peers-formats.sh: missing $f; run bash bench/photos/make-photos.sh --formats" >&2; exit 1; }
done
source "$here/../tools/ensure-packages.sh"
ensure_packages hyperfine libjpeg-turbo-progs libheif-examples time
cli=$build/src/cli/tessaly-cli
for program in "$cli" "$build/bench/bench_place_photo" "$build/bench/bench_list_folder"; do
    [ -x "$program" ] || { echo "peers-formats.sh: build $program first (cmake --build $build)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
quote() { printf '%q ' "$@"; }

echo "== placing one 12 MP photo: JPEG and HEIC, with djpeg and heif-convert"
"$build/bench/bench_place_photo" --benchmark_filter='BM_PlacePhoto/|BM_PlacePhotoHeic|BM_DecodeOnly' \
    --benchmark_format=json --benchmark_out="$work/place.json" --benchmark_out_format=json >/dev/null
hyperfine -N --warmup 2 --runs 10 --export-json "$work/peers.json" \
    -n "djpeg -bmp" "djpeg -bmp -outfile /dev/null $jpeg" \
    -n "heif-convert to y4m" "$(quote heif-convert "$heic" "$work/out.y4m")" \
    -n "compose jpeg" "$(quote "$cli" compose --layout 2 --out "$work/jpeg.png" "$jpeg")" \
    -n "compose heic" "$(quote "$cli" compose --layout 2 --out "$work/heic.png" "$heic")" >/dev/null

echo "== memory"
for kind in jpeg heic; do
    photo=$jpeg
    [ "$kind" = heic ] && photo=$heic
    /usr/bin/time -f "%M" -o "$work/$kind-rss.txt" "$cli" compose --layout 2 --out "$work/$kind.png" "$photo"
done
/usr/bin/time -f "%M" -o "$work/heif-convert-rss.txt" heif-convert "$heic" "$work/out.y4m" >/dev/null

echo "== listing 60 photos: JPEG and HEIC"
hyperfine -N --warmup 1 --runs 5 --export-json "$work/list.json" \
    -n "list jpeg" "$build/bench/bench_list_folder $photos/folder" \
    -n "list heic" "$build/bench/bench_list_folder $photos/formats/heic" >/dev/null
"$build/bench/bench_list_folder" "$photos/folder" >"$work/list-jpeg.txt"
"$build/bench/bench_list_folder" "$photos/formats/heic" >"$work/list-heic.txt"

python3 - "$work" <<'PY'
import json, os, sys
work = sys.argv[1]
hyper = {}
for name in ("peers.json", "list.json"):
    hyper.update({r["command"]: r for r in json.load(open(os.path.join(work, name)))["results"]})
bench = {b["name"].split("/")[0]: b for b in json.load(open(os.path.join(work, "place.json")))["benchmarks"]}
unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
def wall(b): return b["real_time"] * unit[b["time_unit"]]
def cpu(b): return b["cpu_time"] * unit[b["time_unit"]]
def h(name): return hyper[name]["mean"] * 1e3, (hyper[name]["user"] + hyper[name]["system"]) * 1e3
def rss(name): return int(open(os.path.join(work, name)).read().split()[-1]) / 1024
def listed(name):
    fields = open(os.path.join(work, name)).read().split()
    return dict(zip(fields[::2], fields[1::2]))

rows = [("", "JPEG", "HEIC", "HEIC / JPEG")]
def row(label, j, k, fmt="{:.0f} ms"):
    rows.append((label, fmt.format(j), fmt.format(k), f"{k / j:.1f}x"))
row("place 12 MP photo (in process)", wall(bench["BM_PlacePhoto"]), wall(bench["BM_PlacePhotoHeic"]))
row("  CPU time", cpu(bench["BM_PlacePhoto"]), cpu(bench["BM_PlacePhotoHeic"]))
row("  decode only, from memory", wall(bench["BM_DecodeOnly"]), wall(bench["BM_DecodeOnlyHeic"]))
row("djpeg -bmp / heif-convert to y4m", h("djpeg -bmp")[0], h("heif-convert to y4m")[0])
row("  CPU time", h("djpeg -bmp")[1], h("heif-convert to y4m")[1])
row("tessaly-cli compose, one photo", h("compose jpeg")[0], h("compose heic")[0])
row("  CPU time", h("compose jpeg")[1], h("compose heic")[1])
row("  resident peak", rss("jpeg-rss.txt"), rss("heic-rss.txt"), "{:.0f} MB")
rows.append(("heif-convert resident peak", "", f"{rss('heif-convert-rss.txt'):.0f} MB", ""))
row("list 60 photos (thumbnails, all cores)", h("list jpeg")[0], h("list heic")[0])
row("  CPU time", h("list jpeg")[1], h("list heic")[1])
lj, lh = listed("list-jpeg.txt"), listed("list-heic.txt")
row("  memory above idle", int(lj["above_idle_kb"]) / 1024, int(lh["above_idle_kb"]) / 1024, "{:.0f} MB")
rows.append(("  placeholders", lj["placeholders"], lh["placeholders"], ""))
width = [max(len(r[i]) for r in rows) for i in range(4)]
print()
for r in rows:
    print("  ".join(r[i].ljust(width[i]) for i in range(4)).rstrip())
print(f"\n(load average at the end: {os.getloadavg()[0]:.2f} on {os.cpu_count()} cores)")
PY
