#!/usr/bin/env bash
# client-memory.sh - the client's resident memory (VmRSS of its own process; the web engine's helper processes are
# not counted) under Xvfb in the Korean locale, with its XDG folders and home in a temporary folder and the service
# addresses pointing nowhere (127.0.0.1 port 9), so it needs no network:
#   idle          started with a user id (kim), nothing placed, once it has settled
#   with photos   started the same way with an unfinished composition of eight 12 MP photos in the 8-photo layout
#                 left in its autosave, the recovery question answered 예 (Return), once it has settled
#   with dialog   then the trimming dialog opened on the selected slot (a click on the 사진편집 button)
# and the differences from idle, for each build given, side by side in one run.
#
#   bash bench/client-memory.sh [BUILD_DIR [OTHER_BUILD_DIR ...]]     # default: build
#
# The photos are build/bench-photos/collage/in1..in8.jpg (bash bench/photos/make-photos.sh) when they are there,
# otherwise eight 12 MP JPEGs made here by Debian's python3 (numpy, PIL), about 5 MB each. The composition
# document is written by each build's own tessaly-cli (compose --layout 8 --save), with absolute photo paths.
# Needs Xvfb (package xvfb) and xdotool (installed with apt-get when missing and run as root).
# "Settled" is VmRSS unchanged within 1 MB over 4 seconds (at most 60 seconds).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
builds=("$@")
[[ ${#builds[@]} -gt 0 ]] || builds=("$here/build")

if ! command -v xdotool >/dev/null; then
    if [[ $(id -u) -eq 0 ]]; then
        apt-get install -y xdotool >/dev/null 2>&1 || { apt-get update >/dev/null && apt-get install -y xdotool >/dev/null; }
    else
        echo "client-memory.sh: xdotool is needed (apt-get install xdotool)" >&2
        exit 1
    fi
fi
command -v Xvfb >/dev/null || { echo "client-memory.sh: Xvfb is needed (apt-get install xvfb)" >&2; exit 1; }

tmp=$(mktemp -d)
xvfb_pid=""
client_pid=""
cleanup() {
    [[ -n $client_pid ]] && kill -- -"$client_pid" 2>/dev/null || true
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT

# The photos.
bench_photos=${TESSALY_BENCH:-$here/build/bench-photos}
photos=()
if [[ -f $bench_photos/collage/in8.jpg ]]; then
    for i in 1 2 3 4 5 6 7 8; do photos+=("$(readlink -f "$bench_photos/collage/in$i.jpg")"); done
else
    mkdir -p "$tmp/photos"
    /usr/bin/python3 - "$tmp/photos" <<'EOF'
import sys
import numpy as np
from PIL import Image
h, w = 3000, 4000
y, x = np.mgrid[0:h, 0:w].astype(np.float32)
rng = np.random.default_rng(7)
for i in range(8):
    r = 128 + 100 * np.sin(x / (300 + 40 * i) + i) * np.cos(y / 410)
    g = 128 + 100 * np.sin((x + y) / (520 - 30 * i))
    b = 128 + 100 * np.cos(y / (260 + 25 * i) - i)
    noise = rng.normal(0, 12, (h, w, 1)).astype(np.float32)
    rgb = np.clip(np.stack([r, g, b], axis=-1) + noise, 0, 255).astype(np.uint8)
    Image.fromarray(rgb).save(f"{sys.argv[1]}/photo{i + 1}.jpg", quality=90)
EOF
    for i in 1 2 3 4 5 6 7 8; do photos+=("$tmp/photos/photo$i.jpg"); done
fi

# The Korean locale, made here when the system has not generated it.
if ! locale -a 2>/dev/null | grep -qi '^ko_KR\.utf-\?8$'; then
    mkdir -p "$tmp/locale"
    if localedef -i ko_KR -f UTF-8 "$tmp/locale/ko_KR.UTF-8" 2>/dev/null; then
        export LOCPATH=$tmp/locale
    fi
fi

exec 3>"$tmp/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 1 100); do [[ -s $tmp/display ]] && break; sleep 0.1; done
export DISPLAY=:$(head -1 "$tmp/display")

export LANG=ko_KR.UTF-8 LC_ALL=ko_KR.UTF-8
export TESSALY_WEB_SERVER=127.0.0.1:9 TESSALY_FTP_SERVER=127.0.0.1:9
unset BROWSER

rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$client_pid/status"; }

# Waits until VmRSS stays within 1 MB for 4 seconds; prints it in kB.
settled_rss() {
    local last now steady=0
    last=$(rss_kb)
    for _ in $(seq 1 120); do
        sleep 0.5
        now=$(rss_kb)
        if (( now - last < 1024 && last - now < 1024 )); then
            steady=$((steady + 1))
            (( steady >= 8 )) && break
        else
            steady=0
            last=$now
        fi
    done
    echo "$now"
}

# The id of the client's window whose title is exactly $1, waiting up to 60 seconds for it.
window_named() {
    local w
    for _ in $(seq 1 600); do
        for w in $(xdotool search --pid "$client_pid" --name . 2>/dev/null || true); do
            if [[ $(xdotool getwindowname "$w" 2>/dev/null) == "$1" ]]; then
                echo "$w"
                return 0
            fi
        done
        sleep 0.1
    done
    echo "client-memory.sh: no window \"$1\" appeared" >&2
    return 1
}

start_client() {
    local home=$1
    mkdir -p "$home"/{home,config,cache,data,state/tessaly,runtime}
    chmod 700 "$home/runtime"
    HOME=$home/home XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache XDG_DATA_HOME=$home/data \
        XDG_STATE_HOME=$home/state XDG_RUNTIME_DIR=$home/runtime setsid "$2" kim >"$home/client.log" 2>&1 &
    client_pid=$!
}

stop_client() {
    kill -- -"$client_pid" 2>/dev/null || true
    wait "$client_pid" 2>/dev/null || true
    client_pid=""
}

mb() { awk -v kb="$1" 'BEGIN { printf "%.1f", kb / 1024 }'; }

printf '%-40s %10s %12s %12s %14s %14s\n' "build" "idle MB" "photos MB" "dialog MB" "photos - idle" "dialog - idle"
for build in "${builds[@]}"; do
    client=$build/src/app/tessaly-collect
    cli=$build/src/cli/tessaly-cli
    run=$tmp/run-$(basename "$(dirname "$(readlink -f "$build")")")-$RANDOM

    # Idle: nothing to recover, nothing placed.
    start_client "$run/idle" "$client"
    main=$(window_named "테살리 분할사진 1.2")
    idle=$(settled_rss)
    stop_client

    # With photos: the composition left in the autosave, continued.
    mkdir -p "$run/photos/state/tessaly"
    "$cli" compose --layout 8 --save "$run/photos/state/tessaly/autosave.tessaly" "${photos[@]}" >/dev/null
    start_client "$run/photos" "$client"
    question=$(window_named "테살리 분할사진")
    xdotool windowfocus "$question" key Return
    main=$(window_named "테살리 분할사진 1.2")
    with_photos=$(settled_rss)

    # With the trimming dialog: the 사진편집 button, at its place in the main window (900 x 700 as the client
    # opens it under Xvfb, without a window manager).
    xdotool mousemove --window "$main" 624 125 click 1
    dialog=$(window_named "트리밍")
    with_dialog=$(settled_rss)
    xdotool windowfocus "$dialog" key Escape
    stop_client

    printf '%-40s %10s %12s %12s %14s %14s\n' "$build" "$(mb "$idle")" "$(mb "$with_photos")" "$(mb "$with_dialog")" \
        "+$(mb $((with_photos - idle)))" "+$(mb $((with_dialog - idle)))"
done
