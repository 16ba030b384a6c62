# real-window.sh - sourced by the peers-*.sh scripts that measure the real main window (bench_click_latency):
#   start_real_window_server   the Korean locale (made in $work when the system has not generated it) and an Xvfb
#                              of the script's own (1600 x 1000, scale 1); sets display and xvfb_pid, which the
#                              script's exit trap kills
#   window ARGS...             bench_click_latency ARGS in a fresh home (HOME and the XDG folders under $work) and a
#                              session bus of its own, the service addresses pointing nowhere (127.0.0.1 port 9);
#                              its one line of figures to stdout, its errors and an exit when it fails
# The sourcing script sets work (a temporary folder) and driver (bench_click_latency).

start_real_window_server() {
    if ! locale -a 2>/dev/null | grep -qi '^ko_KR\.utf-\?8$'; then
        mkdir -p "$work/locale"
        localedef -i ko_KR -f UTF-8 "$work/locale/ko_KR.UTF-8" 2>/dev/null && export LOCPATH=$work/locale
    fi
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    exec 3>&-
    for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    [ -s "$work/display" ] || { echo "$(basename "$0"): Xvfb did not start" >&2; exit 1; }
    display=:$(head -1 "$work/display")
}

window_run=0
window() {
    window_run=$((window_run + 1))
    local home=$work/home$window_run
    mkdir -p "$home"/{home,config,cache,data,state,runtime}
    chmod 700 "$home/runtime"
    if ! env -u BROWSER DISPLAY="$display" QT_QPA_PLATFORM=xcb LANG=ko_KR.UTF-8 LC_ALL=ko_KR.UTF-8 \
        HOME="$home/home" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" XDG_DATA_HOME="$home/data" \
        XDG_STATE_HOME="$home/state" XDG_RUNTIME_DIR="$home/runtime" \
        TESSALY_WEB_SERVER=127.0.0.1:9 TESSALY_FTP_SERVER=127.0.0.1:9 \
        dbus-run-session -- "$driver" "$@" >"$home/out.txt" 2>"$home/err.txt"; then
        echo "$(basename "$0"): bench_click_latency $* failed:" >&2
        tail -n 20 "$home/err.txt" >&2
        exit 1
    fi
    cat "$home/out.txt"
    rm -rf "$home"
}
