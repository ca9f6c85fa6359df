#!/usr/bin/env bash
# CPU use of the Standalone app with its editor open and idle, per page, for 20 s each, from
# /proc/PID/stat (user + system ticks), under a virtual display. Target: at most 3 % of one core
# on the MAIN page.
# usage: bench/gui_idle_cpu.sh [path/to/Tessaran] [seconds]
set -u
if [ -z "${TESSARAN_APP_DISPLAY:-}" ]; then
    set -- "${1:-build/Tessaran_artefacts/Release/Standalone/Tessaran}" "${2:-20}"
fi
seconds="$2"
source "$(dirname "$0")/../tests/app/app_window.sh" "$0" "$@"
sleep 2

ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
measure() {
    local start end
    start=$(ticks)
    sleep "$seconds"
    end=$(ticks)
    awk -v t=$((end - start)) -v hz="$hz" -v s="$seconds" -v page="$1" \
        'BEGIN { printf "GUI idle, %-22s %5.2f %% of one core (%d s)\n", page ":", 100 * t / hz / s, s }'
}
# The editor's top-left inside the window (the framework's standalone puts a notice strip above it).
geometry=$(xdotool getwindowgeometry --shell "$wid")
width=$(echo "$geometry" | grep WIDTH | cut -d= -f2)
height=$(echo "$geometry" | grep HEIGHT | cut -d= -f2)
left=$(( (width - 1200) / 2 )); top=$(( height - 620 ))
click() { xdotool mousemove --window "$wid" "$1" "$2"; sleep 0.2; xdotool click 1; sleep 1; }

measure "MAIN page"
click $((left + 390)) $((top + 36))                      # MODULATION
measure "MODULATION, LFOs"
click $((left + 12 + 5 + 88 + 100 + 46)) $((top + 86 + 27)) # MATRIX sub-page
measure "MODULATION, MATRIX"
kill "$pid"
wait "$pid" 2>/dev/null
exit 0
