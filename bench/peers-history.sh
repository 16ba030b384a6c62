#!/usr/bin/env bash
# peers-history.sh - undo and redo against their targets, in one run:
#   - a trimming result on a 12 MP photo (the JPEG of the bench set, and the iPhone HEIC of tests/data) taken back
#     with Ctrl+Z and brought back with Ctrl+Shift+Z, typed through the X server, until the slot is seen repainted
#     in the real main window under Xvfb (bench_click_latency undo), three fresh windows each;
#   - bench_document: a layout switch that discarded eight 12 MP photos undone, beside placing the same eight by
#     hand (one after another) and all at once; the heap 200 steps over eight photos hold; the autosave's share of
#     the event loop after a change with those 200 steps behind it.
# The windows run as in peers-placing.sh (bench/real-window.sh): a fresh home each, nothing leaves the machine.
# Usage: bash bench/peers-history.sh [BUILD_DIR]   (default: build; it needs bench_click_latency and bench_document)
# Photos: bash bench/photos/make-photos.sh (run here when missing).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
photos=${TESSALY_BENCH:-$repo/build/bench-photos}
export TESSALY_BENCH=$photos
source "$repo/tools/ensure-packages.sh"
ensure_packages xvfb xauth dbus-daemon python3
driver=$build/bench/bench_click_latency
document_bench=$build/bench/bench_document
for program in "$driver" "$document_bench"; do
    [ -x "$program" ] || { echo "peers-history.sh: build $program first (cmake --build $build)" >&2; exit 1; }
done
[ -f "$photos/one/photo12.jpg" ] || bash "$here/photos/make-photos.sh"

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

echo "== bench_document: undoing, the history's memory, the autosave with 200 steps"
"$document_bench" --benchmark_filter='PlaceEight|Undo|Redo|HistoryOf|AutosaveOnTheEventLoop' \
    --benchmark_format=json >"$work/document.json"

source "$here/real-window.sh"
start_real_window_server
echo "== a trimming result undone and redone with the keys (real window, Xvfb, 3 windows each)"
for kind in jpeg heic; do
    case $kind in
        jpeg) photo=$photos/one/photo12.jpg ;;
        heic) photo=$repo/tests/data/heic-iphone7.heic ;;
    esac
    mkdir -p "$work/undo-$kind"
    ln -s "$(readlink -f "$photo")" "$work/undo-$kind/$(basename "$photo")"
    for _ in 1 2 3; do
        window undo "$work/undo-$kind" "$(basename "$photo")" >>"$work/undo-$kind.txt"
    done
done

echo
python3 - "$work" <<'PY'
import json, os, statistics, sys
work = sys.argv[1]
bench = {b["run_name"].split("/")[0]: b for b in json.load(open(os.path.join(work, "document.json")))["benchmarks"]}
def ms(name):
    b = bench[name]
    return b["real_time"] * {"ms": 1, "us": 1e-3, "ns": 1e-6}[b["time_unit"]]
def figures(name):
    rows = []
    for line in open(os.path.join(work, name)):
        words = line.split()
        rows.append({k: float(v) for k, v in zip(words[::2], words[1::2])})
    return rows

table = []
def row(what, measured, peer, ratio, target, met):
    table.append((what, measured, peer, ratio, target, "yes" if met else "NO"))
for kind, label in (("jpeg", "12 MP JPEG"), ("heic", "iPhone HEIC")):
    rows = figures(f"undo-{kind}.txt")
    for key, keys in (("undo_ms", "Ctrl+Z"), ("redo_ms", "Ctrl+Shift+Z")):
        value = statistics.median(r[key] for r in rows)
        row(f"{keys} of a trimming result -> slot repainted: {label}", f"{value:.0f} ms", "", "", "<= 100 ms",
            value <= 100)
undo8 = ms("BM_UndoLayoutSwitchOfEightPhotos")
for peer, label in (("BM_PlaceEightPhotosByHand", "by hand"), ("BM_PlaceEightPhotosAsTheWindowDoes", "dropped at once")):
    r = undo8 / ms(peer)
    row(f"undo a layout switch of 8 photos / placing them {label}", f"{undo8:.0f} ms", f"{ms(peer):.0f} ms",
        f"{r:.2f}x", "<= 1.2x", r <= 1.2)
edited = ms("BM_UndoLayoutSwitchOfEightPhotosWithEdits")
row("the same, each photo turned, brightened, mirrored, cropped", f"{edited:.0f} ms", "", "", "", True)
history = bench["BM_HistoryOf200Steps"]
row(f"memory of {history['steps']:.0f} steps over 8 photos (heap above)", f"{history['heap_above_kb'] / 1024:.2f} MB",
    "", "", "<= 2 MB", history["heap_above_kb"] <= 2048)
stall = ms("BM_AutosaveOnTheEventLoopWith200Steps")
row(f"autosave on the event loop, 200 steps ({history['document_kb']:.0f} KB document)", f"{stall:.2f} ms", "", "",
    "<= 5 ms", stall <= 5)

widths = [max(len(r[i]) for r in table + [("what", "measured", "peer", "ratio", "target", "met")]) for i in range(6)]
for r in [("what", "measured", "peer", "ratio", "target", "met")] + table:
    print("  ".join(cell.ljust(w) for cell, w in zip(r, widths)).rstrip())
PY
