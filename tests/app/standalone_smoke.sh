#!/usr/bin/env bash
# Starts the Standalone app on a virtual display with no audio device, checks that it comes up
# with its window open and the editor drawn, resizes the window beyond both of the editor's limits
# and back (the window must follow the editor's limits), then closes the window as a user would
# and expects a clean exit.
set -u
source "$(dirname "$0")/app_window.sh" "$0" "$@"
geometry() { xdotool getwindowgeometry "$wid" | awk '/Geometry/ { print $2 }'; }

# Up and drawn: a shot of the window shows the editor's near-black top bar.
drawn=""
for _ in $(seq 1 75); do
    kill -0 "$pid" 2>/dev/null || fail "app died while starting"
    /usr/bin/import-im6.q16 -window "$wid" "$home/shot.png" 2>/dev/null
    drawn=$(/usr/bin/convert-im6.q16 "$home/shot.png" -crop 1x121+600+20 +repage -depth 8 txt:- 2>/dev/null | grep -c '#10101\|#11111\|#0F0F1')
    [ "${drawn:-0}" -gt 0 ] && break
    sleep 0.2
done
[ "${drawn:-0}" -gt 0 ] || fail "the editor was never drawn"
echo "window $wid: $(geometry)"
# A desktop ties the window to its menu entry by the window's class, which the entry names.
class=$(xprop -id "$wid" WM_CLASS | sed -n 's/^WM_CLASS([A-Z_]*) = "[^"]*", "\([^"]*\)"$/\1/p')
entry_class=$(sed -n 's/^StartupWMClass=//p' "$(dirname "$0")/../../packaging/tessaran.desktop.in")
[ -n "$class" ] && [ "$class" = "$entry_class" ] || fail "window class '$class', desktop entry '$entry_class'"

# The editor opens at 1200 x 620; what the window adds around it (title bar, notice strip, border).
eval "$(xdotool getwindowgeometry --shell "$wid")"
extra_w=$((WIDTH - 1200)); extra_h=$((HEIGHT - 620))
[ "$extra_w" -ge 0 ] && [ "$extra_h" -ge 0 ] || fail "window is ${WIDTH}x${HEIGHT}, smaller than the editor's 1200x620"

# Beyond both resize limits and back: the window takes the editor's limits (1200..1800 by
# 560..1100) plus what it adds, and the size asked for in between.
# Waits until the window's drawing holds still (two shots alike).
settle() {
    local previous="" now
    for _ in $(seq 1 75); do
        now=$(/usr/bin/import-im6.q16 -window "$wid" rgb:- 2>/dev/null | md5sum)
        [ "$now" = "$previous" ] && return
        previous=$now
        sleep 0.2
    done
}
# Asks for a size; true once the window has the one wanted (up to 15 s).
resize_to() { # ask_w ask_h want
    xdotool windowsize "$wid" "$1" "$2"
    for _ in $(seq 1 75); do
        [ "$(geometry)" = "$3" ] && { settle; return 0; }
        sleep 0.2
    done
    return 1
}
in_range=1300x700
for step in "2400 1600 1800 1100" "600 300 1200 560" "1300 700 $((1300 - extra_w)) $((700 - extra_h))"; do
    read -r ask_w ask_h editor_w editor_h <<<"$step"
    want="$((editor_w + extra_w))x$((editor_h + extra_h))"
    # On a busy machine the framework's window now and then keeps a size it was given while still
    # fitting itself around the editor; a size in range first, then the same request once more.
    resize_to "$ask_w" "$ask_h" "$want" \
        || { resize_to 1300 700 "$in_range" && resize_to "$ask_w" "$ask_h" "$want"; } \
        || fail "resized to ${ask_w}x${ask_h}: the window is $(geometry), not $want"
    kill -0 "$pid" 2>/dev/null || fail "app died when resized to ${ask_w}x${ask_h}"
done
echo "resizes followed the editor's limits"

# Closed by its title bar's close button, found by the cross it shows.
close_window
wait "$pid"
status=$?
echo "app exited with status $status"
exit "$status"
