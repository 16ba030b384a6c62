#!/usr/bin/env bash
# peers-heic.sh - the real iPhone HEIC (tests/data/heic-iphone7.heic) side by side with its peers, in one run:
#   - placing it (bench_heic: read, decode, colour conversion, into a slot) against heif-convert of the same file
#     to JPEG and against libheif decoding it to its own planes (the tiles decoded and pasted, nothing converted);
#   - composing eight of it (tessaly-cli compose --layout 8) with this build and, given one, an earlier build;
#   - listing 60 of it without their embedded thumbnails (bench_list_folder) against vipsthumbnail -s 130 over
#     the same files, with the listing's memory above the idle process.
# Wall time and CPU time (user + system) are both reported: on a machine shared with other work, compare CPU.
# Usage: bash bench/peers-heic.sh [BUILD_DIR [BASE_CLI]]   BASE_CLI: an earlier build's tessaly-cli.
# Photos: bash bench/photos/make-heic-set.sh (seconds, from the repository alone).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
base_cli=${2:-}
photos=${TESSALY_BENCH:-$(cd "$here/.." && pwd)/build/bench-photos}/heic
[ -d "$photos/bare" ] || bash "$here/photos/make-heic-set.sh"
source "$here/../tools/ensure-packages.sh"
ensure_packages hyperfine libheif-examples libvips-tools time
cli=$build/src/cli/tessaly-cli
for program in "$cli" "$build/bench/bench_heic" "$build/bench/bench_list_folder"; do
    [ -x "$program" ] || { echo "peers-heic.sh: build $program first (cmake --build $build)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
quote() { printf '%q ' "$@"; }
phone=$photos/one/iphone.heic
eight=("$photos"/eight/in*.heic)

echo "== placing the iPhone HEIC, with libheif's own decodes (bench_heic)"
"$build/bench/bench_heic" --benchmark_format=json --benchmark_out="$work/place.json" \
    --benchmark_out_format=json >/dev/null

echo "== heif-convert, composing eight, vipsthumbnail and listing (hyperfine)"
compose=(-n "compose 8 (this build)" "$(quote "$cli" compose --layout 8 --out "$work/new.png" "${eight[@]}")")
if [ -n "$base_cli" ]; then
    compose+=(-n "compose 8 (base build)" "$(quote "$base_cli" compose --layout 8 --out "$work/old.png" "${eight[@]}")")
fi
mkdir -p "$work/vips"
hyperfine -N --warmup 0 --runs 3 --export-json "$work/peers.json" \
    -n "heif-convert to JPEG" "$(quote heif-convert "$phone" "$work/phone.jpg")" \
    "${compose[@]}" \
    -n "vipsthumbnail -s 130" "$(quote vipsthumbnail -s 130 -o "$work/vips/%s.jpg" "$photos"/bare/*.heic)" \
    -n "list 60 bare HEICs" "$(quote "$build/bench/bench_list_folder" "$photos/bare")" >/dev/null

echo "== memory"
/usr/bin/time -f "%M" -o "$work/compose-rss.txt" "$cli" compose --layout 8 --out "$work/new.png" "${eight[@]}"
if [ -n "$base_cli" ]; then
    /usr/bin/time -f "%M" -o "$work/base-rss.txt" "$base_cli" compose --layout 8 --out "$work/old.png" "${eight[@]}"
    cmp -s "$work/new.png" "$work/old.png" && echo "prints of both builds: byte for byte the same" ||
        echo "prints of both builds DIFFER"
fi
"$build/bench/bench_list_folder" "$photos/bare" >"$work/list.txt"
/usr/bin/time -f "%M" -o "$work/vips-rss.txt" vipsthumbnail -s 130 -o "$work/vips/%s.jpg" "$photos"/bare/*.heic

python3 - "$work" "$base_cli" <<'PY'
import json, os, sys
work, base = sys.argv[1], sys.argv[2]
hyper = {r["command"]: r for r in json.load(open(os.path.join(work, "peers.json")))["results"]}
bench = {b["name"].split("/")[0]: b for b in json.load(open(os.path.join(work, "place.json")))["benchmarks"]}
unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
def wall(name): return bench[name]["real_time"] * unit[bench[name]["time_unit"]]
def h(name): return hyper[name]["mean"] * 1e3, (hyper[name]["user"] + hyper[name]["system"]) * 1e3
def kb(name): return int(open(os.path.join(work, name)).read().split()[-1])
listed = dict(zip(*[iter(open(os.path.join(work, "list.txt")).read().split())] * 2))

print(f"{'':44} {'wall':>9} {'CPU':>9}")
def line(label, wall_ms, cpu_ms=None):
    print(f"{label:44} {wall_ms:7.0f} ms {'' if cpu_ms is None else f'{cpu_ms:7.0f} ms'}")
place = wall("BM_PlaceIphoneHeic")
line("place the iPhone HEIC (in process)", place)
line("  decode alone (from memory)", wall("BM_DecodeIphoneHeic"))
line("  libheif to its own planes (tiles + paste)", wall("BM_LibheifTilesNative"))
line("  libheif to interleaved RGB", wall("BM_LibheifInterleavedRgb"))
line("  thumbnail from the whole photo", wall("BM_ThumbnailIphoneWhole"))
line("heif-convert to JPEG (process)", *h("heif-convert to JPEG"))
line("compose 8 (this build)", *h("compose 8 (this build)"))
if base:
    line("compose 8 (base build)", *h("compose 8 (base build)"))
line("list 60 bare HEICs (bench_list_folder)", *h("list 60 bare HEICs"))
line("vipsthumbnail -s 130 over the same", *h("vipsthumbnail -s 130"))
print()
print(f"placing / heif-convert: {place / h('heif-convert to JPEG')[0]:.2f}x (target <= 0.5x)")
print(f"placing / libheif's own planes: {place / wall('BM_LibheifTilesNative'):.2f}x (target <= 1.5x)")
if base:
    n, o = h("compose 8 (this build)"), h("compose 8 (base build)")
    print(f"compose 8 / base: wall {n[0] / o[0]:.2f}x, CPU {n[1] / o[1]:.2f}x (target <= 0.5x)")
    print(f"compose 8 resident peak: {kb('compose-rss.txt') / 1024:.0f} MB (base {kb('base-rss.txt') / 1024:.0f} MB)")
l, v = h("list 60 bare HEICs"), h("vipsthumbnail -s 130")
print(f"listing / vipsthumbnail: wall {l[0] / v[0]:.2f}x, CPU {l[1] / v[1]:.2f}x (target <= 0.5x)")
print(f"listing memory above idle: {int(listed['above_idle_kb']) / 1024:.0f} MB (target <= 60 MB); "
      f"vipsthumbnail peak {kb('vips-rss.txt') / 1024:.0f} MB")
PY
