#!/usr/bin/env bash
# Starts the Standalone app on a virtual display with no audio device, checks that it stays up
# with its window open, then closes the window as a user would and expects a clean exit.
set -u
app="$1"
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1200x24" "$0" "$@"
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME="$home" "$app" >"$home/app.log" 2>&1 &
pid=$!

wid=""
for _ in $(seq 1 100); do
    wid=$(xdotool search --pid "$pid" --name Tessaran 2>/dev/null | head -n 1)
    [ -n "$wid" ] && break
    kill -0 "$pid" 2>/dev/null || { echo "app exited early"; cat "$home/app.log"; exit 1; }
    sleep 0.1
done
[ -n "$wid" ] || { echo "no Tessaran window appeared"; kill "$pid"; exit 1; }
sleep 2
kill -0 "$pid" 2>/dev/null || { echo "app died while idle"; cat "$home/app.log"; exit 1; }
echo "window $wid: $(xdotool getwindowgeometry "$wid" | tr '\n' ' ')"

# The window draws its own title bar: click its close button, top right.
eval "$(xdotool getwindowgeometry --shell "$wid")"
xdotool mousemove --window "$wid" $((WIDTH - 12)) 12 click 1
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
