#!/usr/bin/env bash
# peers-placing.sh - placing a photo, as a whole process and in the real window, beside its peers and targets, in
# one run (medians):
#   - tessaly-cli compose --layout 2 with one photo: the iPhone HEIC (tests/data) against heif-convert -q 90 of it;
#     a 12 MP Display P3 and an Adobe RGB JPEG against the same coded pixels with the profile taken out; the 12 MP
#     JPEG against djpeg -scale 1/2 of it plus cjpeg -quality 100 -baseline -dct float of a 2100 x 1500 print
#     (a PPM); all timed with hyperfine;
#   - tessaly-cli compose --layout 8 with eight 12 MP JPEGs against eight djpeg -scale 1/4 in parallel plus one
#     cjpeg of the print;
#   - a click on a thumbnail until the slot is painted, in the real main window under Xvfb (bench_click_latency:
#     the click and the read-back through the X server), for the 12 MP JPEG, the Display P3 JPEG and the iPhone
#     HEIC, three fresh windows each;
#   - each crafted file of bench/photos/make-hostile-set.sh placed with the CLI: peak resident memory
#     (/usr/bin/time), wall time, exit code and, when refused, the reason;
#   - listing 20 photos of folder/ in the real window, alone and beside every crafted file: the resident memory's
#     high-water mark above the idle window, and the time until the 20 photos' thumbnails have all come ("as fast"
#     is read as within 10 %).
# The windows run under an Xvfb of this script's own in the Korean locale, each in a session bus of its own
# (dbus-run-session), with HOME and the XDG folders in a temporary folder and the service addresses pointing
# nowhere (127.0.0.1 port 9), so nothing leaves the machine or stays behind.
# Wall times: on a machine shared with other work, run it again when a figure looks off.
# Usage: bash bench/peers-placing.sh [BUILD_DIR]   (default: build; it needs tessaly-cli and bench_click_latency)
# Photos: bash bench/photos/make-photos.sh --colour (run here when missing, a few minutes) and
# bash bench/photos/make-hostile-set.sh (run here every time, seconds).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
photos=${TESSALY_BENCH:-$repo/build/bench-photos}
export TESSALY_BENCH=$photos
source "$repo/tools/ensure-packages.sh"
ensure_packages hyperfine time libjpeg-turbo-progs libheif-examples xvfb xauth dbus-daemon python3 python3-pil
cli=$build/src/cli/tessaly-cli
driver=$build/bench/bench_click_latency
for program in "$cli" "$driver"; do
    [ -x "$program" ] || { echo "peers-placing.sh: build $program first (cmake --build $build)" >&2; exit 1; }
done
if [ ! -f "$photos/colour/photo12-adobe.jpg" ] || [ ! -e "$photos/collage/in8.jpg" ] ||
    [ ! -e "$photos/folder/IMG_0020.jpg" ]; then
    bash "$here/photos/make-photos.sh" --colour
fi
bash "$here/photos/make-hostile-set.sh" >/dev/null
py=/usr/bin/python3 # Debian's python, with Pillow (a python3 earlier on the PATH may lack it)

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
quote() { printf '%q ' "$@"; }

jpeg=$photos/one/photo12.jpg
p3=$photos/colour/photo12-p3.jpg
adobe=$photos/colour/photo12-adobe.jpg
phone=$repo/tests/data/heic-iphone7.heic
eight=()
for i in 1 2 3 4 5 6 7 8; do eight+=("$(readlink -f "$photos/collage/in$i.jpg")"); done

# The tagged JPEGs without their APP2 ICC_PROFILE segments: the same coded pixels, untagged.
"$py" - "$p3" "$work/p3-untagged.jpg" "$adobe" "$work/adobe-untagged.jpg" <<'PY'
import struct, sys
for source, target in zip(sys.argv[1::2], sys.argv[2::2]):
    data = open(source, "rb").read()
    out, at = bytearray(data[:2]), 2
    while data[at] == 0xFF and data[at + 1] != 0xDA:  # the segments before the first scan
        end = at + 2 + struct.unpack(">H", data[at + 2:at + 4])[0]
        if not (data[at + 1] == 0xE2 and data[at + 4:at + 16] == b"ICC_PROFILE\0"):
            out += data[at:end]
        at = end
    if len(out) == at:
        sys.exit(f"peers-placing.sh: no ICC profile in {source}")
    open(target, "wb").write(out + data[at:])
PY

# The prints the peers encode, as the CLI makes them: 2100 x 1500 pixels.
"$cli" compose --layout 2 --out "$work/one.jpg" "$jpeg" >/dev/null
"$cli" compose --layout 8 --out "$work/eight.jpg" "${eight[@]}" >/dev/null
djpeg -outfile "$work/one.ppm" "$work/one.jpg"
djpeg -outfile "$work/eight.ppm" "$work/eight.jpg"

echo "== placing and composing, whole processes (hyperfine: two rounds of 5 runs, the second in reverse order)"
place() { quote "$cli" compose --layout 2 --out "$work/placed.jpg" "$1"; }
cjpeg_print() { quote cjpeg -quality 100 -baseline -dct float -outfile "$work/cjpeg.jpg" "$1"; }
parallel=""
for photo in "${eight[@]}"; do parallel+="$(quote djpeg -scale 1/4 -outfile /dev/null "$photo")& "; done
plain=(
    heic "$(place "$phone")"
    heif-convert "$(quote heif-convert -q 90 "$phone" "$work/heif-convert.jpg")"
    p3 "$(place "$p3")"
    p3-untagged "$(place "$work/p3-untagged.jpg")"
    adobe "$(place "$adobe")"
    adobe-untagged "$(place "$work/adobe-untagged.jpg")"
    jpeg "$(place "$jpeg")"
    compose8 "$(quote "$cli" compose --layout 8 --out "$work/composed.jpg" "${eight[@]}")"
)
# In a shell, whose own start hyperfine measures and takes off.
shell=(
    djpeg-cjpeg "$(quote djpeg -scale 1/2 -outfile /dev/null "$jpeg")&& $(cjpeg_print "$work/one.ppm")"
    djpeg8-cjpeg "${parallel}wait; $(cjpeg_print "$work/eight.ppm")"
)
# hyperfine's arguments for the name-command pairs given, in order or (reverse) backwards: a machine whose load
# drifts then weighs on both sides of each pair alike.
commands() {
    local order=$1
    shift
    local pairs=("$@") i
    local indices=($(seq 0 2 $((${#pairs[@]} - 2))))
    [ "$order" = reverse ] && indices=($(printf '%s\n' "${indices[@]}" | tac))
    for i in "${indices[@]}"; do printf '%s\0' -n "${pairs[i]}" "${pairs[i + 1]}"; done
}
for order in forward reverse; do
    mapfile -d '' args < <(commands "$order" "${plain[@]}")
    hyperfine -N --warmup 1 --runs 5 --export-json "$work/plain-$order.json" "${args[@]}" \
        >/dev/null 2>>"$work/hyperfine.txt" || { cat "$work/hyperfine.txt" >&2; exit 1; }
    mapfile -d '' args < <(commands "$order" "${shell[@]}")
    hyperfine --shell=bash --warmup 1 --runs 5 --export-json "$work/shell-$order.json" "${args[@]}" \
        >/dev/null 2>>"$work/hyperfine.txt" || { cat "$work/hyperfine.txt" >&2; exit 1; }
done

# ---- the real window under Xvfb --------------------------------------------------------------------------------
source "$here/real-window.sh"
start_real_window_server

echo "== a click on a thumbnail until the slot is painted (real window, Xvfb, 3 windows each)"
for kind in jpeg p3 heic; do
    case $kind in
        jpeg) photo=$jpeg ;;
        p3) photo=$p3 ;;
        heic) photo=$phone ;;
    esac
    mkdir -p "$work/click-$kind"
    ln -s "$(readlink -f "$photo")" "$work/click-$kind/$(basename "$photo")"
    for _ in 1 2 3; do
        window click "$work/click-$kind" "$(basename "$photo")" >>"$work/click-$kind.txt"
    done
done

echo "== placing each crafted file (tessaly-cli, 3 runs each)"
for file in "$photos"/hostile/*; do
    name=$(basename "$file")
    for _ in 1 2 3; do
        status=0
        /usr/bin/time -f "%M %e" -o "$work/time.txt" \
            "$cli" compose --layout 2 --out "$work/hostile.jpg" "$file" >/dev/null 2>"$work/reason.txt" || status=$?
        printf '%s\t%s\t%s\t%s\n' "$name" "$status" "$(tail -n 1 "$work/time.txt")" \
            "$(head -n 1 "$work/reason.txt")" >>"$work/hostile.tsv"
    done
done

echo "== listing 20 photos alone and beside the crafted files (real window, Xvfb, 3 windows each)"
mkdir -p "$work/list-plain" "$work/list-crafted"
for i in $(seq -w 1 20); do
    original=$(readlink -f "$photos/folder/IMG_00$i.jpg")
    ln -s "$original" "$work/list-plain/IMG_00$i.jpg"
    ln -s "$original" "$work/list-crafted/IMG_00$i.jpg"
done
for file in "$photos"/hostile/*; do ln -s "$file" "$work/list-crafted/$(basename "$file")"; done
for _ in 1 2 3; do
    window list "$work/list-plain" --watch IMG_ >>"$work/list-plain.txt"
    window list "$work/list-crafted" --watch IMG_ >>"$work/list-crafted.txt"
done

echo
"$py" - "$work" <<'PY'
import json, os, re, statistics, sys
work = sys.argv[1]
times, cpu = {}, {}
for name in ("plain-forward", "plain-reverse", "shell-forward", "shell-reverse"):
    for result in json.load(open(os.path.join(work, name + ".json")))["results"]:
        times.setdefault(result["command"], []).extend(result["times"])
        cpu.setdefault(result["command"], []).append(result["user"] + result["system"])
runs = {command: statistics.median(t) * 1e3 for command, t in times.items()}
cpu = {command: statistics.mean(c) * 1e3 for command, c in cpu.items()}
def figures(name):
    """The driver's lines in a file: each a dict of its name-value pairs."""
    out = []
    for line in open(os.path.join(work, name)):
        words = line.split()
        out.append({k: float(v) for k, v in zip(words[::2], words[1::2])})
    return out
def median(rows, key):
    return statistics.median(row[key] for row in rows)

table = []
def row(what, measured, peer, ratio, target, met):
    table.append((what, measured, peer, ratio, target, "yes" if met else "NO"))
def ratio_row(what, mine, theirs, limit, unit="ms"):
    r = mine / theirs
    row(what, f"{mine:.0f} {unit}", f"{theirs:.0f} {unit}", f"{r:.2f}x", f"<= {limit}x", r <= limit)

ratio_row("place iPhone HEIC (CLI) / heif-convert -q 90", runs["heic"], runs["heif-convert"], 0.5)
ratio_row("place 12 MP Display P3 JPEG / untagged twin", runs["p3"], runs["p3-untagged"], 1.15)
ratio_row("place 12 MP Adobe RGB JPEG / untagged twin", runs["adobe"], runs["adobe-untagged"], 1.15)
ratio_row("place 12 MP JPEG / djpeg 1/2 + cjpeg print", runs["jpeg"], runs["djpeg-cjpeg"], 1.0)
ratio_row("compose eight / 8 djpeg 1/4 parallel + cjpeg", runs["compose8"], runs["djpeg8-cjpeg"], 1.3)

click = {kind: median(figures(f"click-{kind}.txt"), "click_ms") for kind in ("jpeg", "p3", "heic")}
row("click -> slot painted: 12 MP JPEG", f"{click['jpeg']:.0f} ms", "", "", "<= 100 ms", click["jpeg"] <= 100)
ratio_row("click -> slot painted: P3 JPEG / JPEG", click["p3"], click["jpeg"], 1.15)
ratio_row("click -> slot painted: iPhone HEIC / JPEG", click["heic"], click["jpeg"], 2)

hostile = {}
for line in open(os.path.join(work, "hostile.tsv")):
    name, status, timing, reason = line.rstrip("\n").split("\t")
    kb, seconds = timing.split()
    hostile.setdefault(name, []).append((int(status), int(kb), float(seconds), reason))
reasons = []
for name, tries in sorted(hostile.items()):
    mb = statistics.median(t[1] for t in tries) / 1024
    seconds = statistics.median(t[2] for t in tries)
    status = tries[0][0]
    korean = re.search("[\uac00-\ud7a3]", tries[0][3]) is not None
    # Placed, or refused with exit 2 and the reason in Korean; the same way every time.
    handled = (status == 0 or (status == 2 and korean)) and len({t[0] for t in tries}) == 1
    row(f"place crafted {name}", f"{mb:.0f} MB, {seconds:.2f} s, exit {status}", "", "",
        "<= 500 MB, <= 10 s; refused: exit 2", mb <= 500 and seconds <= 10 and handled)
    if status != 0:
        reasons.append(f"  {name}: exit {status}: {tries[0][3]}")

plain, crafted = figures("list-plain.txt"), figures("list-crafted.txt")
peak_plain, peak_crafted = (median(f, "peak_above_idle_kb") / 1024 for f in (plain, crafted))
row("list 20 photos: peak above idle, + crafted / alone", f"{peak_crafted:.0f} MB", f"{peak_plain:.0f} MB",
    f"+{peak_crafted - peak_plain:.0f} MB", "<= +150 MB", peak_crafted - peak_plain <= 150)
done_plain, done_crafted = (median(f, "done_above_idle_kb") / 1024 for f in (plain, crafted))
row("list 20 photos: all made, above idle, + crafted / alone", f"{done_crafted:.0f} MB", f"{done_plain:.0f} MB",
    f"+{done_crafted - done_plain:.0f} MB", "<= +150 MB", done_crafted - done_plain <= 150)
shown_plain, shown_crafted = (median(f, "watched_ms") for f in (plain, crafted))
ratio_row("list 20 photos: their thumbnails, + crafted / alone", shown_crafted, shown_plain, 1.1)
all_plain, all_crafted = (median(f, "all_ms") for f in (plain, crafted))

widths = [max(len(r[i]) for r in table + [("what", "measured", "peer", "ratio", "target", "met")]) for i in range(6)]
for r in [("what", "measured", "peer", "ratio", "target", "met")] + table:
    print("  ".join(cell.ljust(width) for cell, width in zip(r, widths)).rstrip())
print()
print("refused crafted files:")
print("\n".join(reasons) if reasons else "  none")
print("CPU time (user + system, mean), the same pairs: " + "; ".join(
    f"{a} {cpu[a]:.0f} / {b} {cpu[b]:.0f} ms = {cpu[a] / cpu[b]:.2f}x" for a, b in (
        ("heic", "heif-convert"), ("p3", "p3-untagged"), ("adobe", "adobe-untagged"), ("jpeg", "djpeg-cjpeg"),
        ("compose8", "djpeg8-cjpeg"))))
print(f"listing, every thumbnail made: {all_crafted:.0f} ms with the crafted files, {all_plain:.0f} ms without")
print("clicks (ms): " + "; ".join(
    f"{kind} " + " ".join(f"{r['click_ms']:.0f}" for r in figures(f"click-{kind}.txt")) for kind in click))
PY
