#!/usr/bin/env bash
# peers-colour.sh - what converting photos to sRGB costs and how close it comes, side by side in one run:
#   - placing a 12 MP photo: tagged Display P3 against the same coded pixels untagged; untagged and sRGB-tagged
#     against the build of the commit before colour conversion ("today"), Adobe RGB, CMYK and a Display P3 HEIC;
#   - listing the 60-photo folder with every photo tagged Display P3 against the same folder untagged (and today's);
#   - the accuracy against Little CMS's own full-resolution conversion, after the slot's resampling.
# Usage: bash bench/peers-colour.sh [BUILD_DIR [BASE_BUILD_DIR]]   (defaults: build, and no "today" columns).
# A base build: git worktree add "$TMPDIR/base" <commit>, then in it cmake -B build -DTESSALY_BUILD_UI=OFF and
# cmake --build build --target bench_place_photo bench_thumbnails. Photos: make-photos.sh --colour.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
base=${2:-}
photos=${TESSALY_BENCH:-$(cd "$here/.." && pwd)/build/bench-photos}
export TESSALY_BENCH=$photos
[ -f "$photos/colour/photo12-p3.jpg" ] || { echo "peers-colour.sh: run bash bench/photos/make-photos.sh --colour" >&2; exit 1; }
for program in "$build/bench/bench_colour" "$build/bench/bench_colour_accuracy"; do
    [ -x "$program" ] || { echo "peers-colour.sh: build $program first (cmake --build $build)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
reps=(--benchmark_repetitions=3 --benchmark_report_aggregates_only=true --benchmark_format=json)

echo "== placing and listing (three repetitions each, medians)"
for round in 1 2; do
    "$build/bench/bench_colour" "${reps[@]}" --benchmark_out="$work/new$round.json" --benchmark_out_format=json >/dev/null
    if [ -n "$base" ]; then
        "$base/bench/bench_place_photo" --benchmark_filter='BM_PlacePhoto/' "${reps[@]}" \
            --benchmark_out="$work/base-place$round.json" --benchmark_out_format=json >/dev/null
        "$base/bench/bench_thumbnails" --benchmark_filter='BM_ListFolder/jpeg' "${reps[@]}" \
            --benchmark_out="$work/base-list$round.json" --benchmark_out_format=json >/dev/null
    fi
done
echo "== accuracy"
"$build/bench/bench_colour_accuracy" "$photos" | tee "$work/accuracy.txt"

python3 - "$work" <<'PY'
import glob, json, os, statistics, sys
work = sys.argv[1]
unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
times = {}
for path in glob.glob(os.path.join(work, "*.json")):
    prefix = "base:" if os.path.basename(path).startswith("base") else ""
    for b in json.load(open(path))["benchmarks"]:
        if b.get("aggregate_name") == "median":
            name = prefix + b["run_name"].split("/min_time")[0]
            times.setdefault(name, []).append(b["real_time"] * unit[b["time_unit"]])
t = {name: statistics.median(values) for name, values in times.items()}
rows = [("what", "time", "against", "ratio", "target")]
def row(label, name, against=None, target=""):
    if name not in t:
        return
    ratio = f"{t[name] / t[against]:.2f}x" if against in t else ""
    rows.append((label, f"{t[name]:.1f} ms", (against or "").replace("BM_", ""), ratio, target))
row("place 12 MP Display P3 JPEG", "BM_Place/p3", "BM_Place/p3_untagged", "<= 1.15x")
row("place the same, profile removed", "BM_Place/p3_untagged")
row("place 12 MP untagged (today's build)", "base:BM_PlacePhoto")
row("place 12 MP untagged", "BM_Place/untagged", "base:BM_PlacePhoto", "<= 1.02x")
row("place 12 MP sRGB-tagged", "BM_Place/srgb_tagged", "base:BM_PlacePhoto", "<= 1.02x")
row("place 12 MP Adobe RGB JPEG", "BM_Place/adobe_rgb", "BM_Place/untagged")
row("place 12 MP CMYK JPEG, press profile", "BM_Place/cmyk", "BM_Place/cmyk_untagged")
row("place the same, plain formula", "BM_Place/cmyk_untagged")
row("place 12 MP Display P3 HEIC", "BM_Place/p3_heic")
row("list 60 photos, all Display P3", "BM_ListFolder/p3", "BM_ListFolder/untagged", "<= 1.1x")
row("list 60 photos, untagged", "BM_ListFolder/untagged", "base:BM_ListFolder/jpeg")
row("list 60 photos, untagged (today's build)", "base:BM_ListFolder/jpeg")
width = [max(len(r[i]) for r in rows) for i in range(5)]
print()
for r in rows:
    print("  ".join(r[i].ljust(width[i]) for i in range(5)).rstrip())
print(f"\n(load average at the end: {os.getloadavg()[0]:.2f} on {os.cpu_count()} cores)")
PY
