#!/usr/bin/env bash
# Starts the Standalone app on a virtual display with no audio device, checks that it stays up
# with its window open, then closes the window as a user would and expects a clean exit.
set -u
source "$(dirname "$0")/app_window.sh" "$0" "$@"
sleep 2
kill -0 "$pid" 2>/dev/null || { echo "app died while idle"; cat "$home/app.log"; exit 1; }
echo "window $wid: $(xdotool getwindowgeometry "$wid" | tr '\n' ' ')"
# A desktop ties the window to its menu entry by the window's class, which the entry names.
class=$(xprop -id "$wid" WM_CLASS | sed -n 's/^WM_CLASS([A-Z_]*) = "[^"]*", "\([^"]*\)"$/\1/p')
entry_class=$(sed -n 's/^StartupWMClass=//p' "$(dirname "$0")/../../packaging/tessaran.desktop.in")
[ -n "$class" ] && [ "$class" = "$entry_class" ] || { echo "window class '$class', desktop entry '$entry_class'"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$wid")"
# The editor opens at 1200 x 620 inside the window's own title bar and notice strip.
if [ "$WIDTH" -lt 1200 ] || [ "$HEIGHT" -lt 620 ]; then
    echo "window is ${WIDTH}x${HEIGHT}, smaller than the editor's 1200x620"
    exit 1
fi
# Beyond both resize limits and back: the editor clamps, the app survives.
for size in "2400 1600" "600 300" "1300 700"; do
    xdotool windowsize "$wid" $size
    sleep 0.5
    kill -0 "$pid" 2>/dev/null || { echo "app died when resized to $size"; cat "$home/app.log"; exit 1; }
done

# The window draws its own title bar: click its close button, top right.
eval "$(xdotool getwindowgeometry --shell "$wid")"
xdotool mousemove --window "$wid" $((WIDTH - 20)) 16
sleep 0.3
xdotool click 1
for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    echo "app did not quit after its window was closed"
    kill -9 "$pid"
    exit 1
fi
wait "$pid"
status=$?
echo "app exited with status $status"
exit "$status"
