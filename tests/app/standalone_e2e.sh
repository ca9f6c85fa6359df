#!/usr/bin/env bash
# Drives the real Standalone app with X events: MODULATION, the MATRIX sub-page, the dice, undo,
# checking from window screenshots that the pages change, zooms in and back with the keyboard,
# then closes it as a user would.
set -u
source "$(dirname "$0")/app_window.sh" "$0" "$@"
sleep 1.5

# ImageMagick's own binaries by their full names (a wrapper called "convert" may shadow them).
shot() { /usr/bin/import-im6.q16 -window "$wid" "$home/$1.png"; }
# The colour of one pixel of the last shot, as #RRGGBB.
pixel() { /usr/bin/convert-im6.q16 "$home/$1.png" -crop "1x1+$2+$3" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | head -n 1; }
# Where the editor starts inside the window: the first row, below the title bar and the notice
# strip, whose colour is the top bar's near-black.
editor_top() {
    for y in $(seq 20 140); do
        c=$(pixel "$1" 600 "$y")
        case "$c" in "#10101"*|"#11111"*|"#0F0F1"*) echo "$y"; return;; esac
    done
    echo 60
}
click() { xdotool mousemove --window "$wid" "$1" "$2"; sleep 0.2; xdotool click "${3:-1}"; sleep 0.6; }

shot start
top=$(editor_top start)
left=$(( ( $(xdotool getwindowgeometry --shell "$wid" | grep WIDTH | cut -d= -f2) - 1200 ) / 2 ))
echo "editor at x=$left y=$top"
# A pixel inside the ring card's header band (MAIN page) and the LFO 1 panel title strip.
main_probe_x=$((left + 40)); main_probe_y=$((top + 100))
before=$(pixel start "$main_probe_x" "$main_probe_y")

click $((left + 390)) $((top + 36))       # MODULATION
# A loaded machine may take a while to repaint, or drop the first click on a window that has only
# just mapped: look again for up to five seconds, clicking once more halfway.
after="$before"
for attempt in $(seq 1 20); do
    [ "$attempt" -eq 10 ] && click $((left + 390)) $((top + 36))
    shot modulation
    after=$(pixel modulation "$main_probe_x" "$main_probe_y")
    [ "$before" != "$after" ] && break
    sleep 0.25
done
echo "probe: MAIN $before, MODULATION $after"
[ "$before" != "$after" ] || { echo "the page did not change"; kill "$pid"; exit 1; }

click $((left + 12 + 5 + 88 + 100 + 46)) $((top + 86 + 27))   # MATRIX sub-page button
shot matrix
[ "$(pixel matrix "$main_probe_x" "$main_probe_y")" != "$after" ] || echo "(matrix probe unchanged)"

click $((left + 729)) $((top + 37))       # dice
click $((left + 959)) $((top + 37))       # undo
kill -0 "$pid" 2>/dev/null || { echo "app died"; cat "$home/app.log"; exit 1; }

# Zoom: Ctrl + plus draws the editor 10 % larger and the window follows; Ctrl + 0 returns it.
width() { xdotool getwindowgeometry --shell "$wid" | grep WIDTH | cut -d= -f2; }
zoom_key() {
    local from; from=$(width)
    xdotool key "$1"
    for _ in $(seq 1 20); do [ "$(width)" != "$from" ] && break; sleep 0.25; done
}
w100=$(width)
zoom_key ctrl+equal
w110=$(width)
zoom_key ctrl+0
echo "zoom: $w100 -> $w110 -> $(width)"
[ $((w110 - w100)) -ge 118 ] && [ $((w110 - w100)) -le 122 ] && [ "$(width)" = "$w100" ] \
    || { echo "Ctrl + plus / Ctrl + 0 did not zoom the window"; kill "$pid"; exit 1; }

eval "$(xdotool getwindowgeometry --shell "$wid")"
xdotool mousemove --window "$wid" $((WIDTH - 20)) 16
sleep 0.3
xdotool click 1
for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    echo "app did not quit"
    kill -9 "$pid"
    exit 1
fi
wait "$pid"
