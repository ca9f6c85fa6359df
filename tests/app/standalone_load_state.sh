#!/usr/bin/env bash
# Options > "Load a saved state..." with a pipe chosen: the app must not hang reading it (the
# framework's own item read the chosen file whole, whatever it was). It says why it did not load
# the file, in a message box, and still quits on its close button.
# usage: standalone_load_state.sh APP
set -u
setup_home() { mkfifo "$1/0-state.fifo"; }
source "$(dirname "$0")/app_window.sh" "$0" "$@"

# A window of the app's, by its name, waited for up to 5 s.
window_named() {
    local found=""
    for _ in $(seq 1 50); do
        found=$(xdotool search --all --pid "$pid" --name "^$1\$" 2>/dev/null | head -n 1)
        [ -n "$found" ] && break
        sleep 0.1
    done
    echo "$found"
}

sleep 0.5
xdotool mousemove --window "$wid" 30 12 click 1   # Options, in the title bar
sleep 0.7
xdotool mousemove --window "$wid" 100 75 click 1  # its third item
dialog=$(window_named "Load a saved state")
[ -n "$dialog" ] || fail "no file dialog after Options > Load a saved state..."
sleep 0.5
# The dialog opens in the home (there is no documents folder), where the pipe's name sorts first:
# its row is double-clicked.
xdotool mousemove --window "$dialog" 78 93 click --repeat 2 --delay 80 1
box=$(window_named "Error whilst loading")
[ -n "$box" ] || fail "no message box said the pipe could not be loaded (is the app hanging on it?)"
# Its OK button, at the bottom in the middle.
eval "$(xdotool getwindowgeometry --shell "$box")"
xdotool mousemove --window "$box" $((WIDTH / 2)) $((HEIGHT - 40)) click 1
sleep 0.5
[ -z "$(xdotool search --all --pid "$pid" --name '^Error whilst loading$' 2>/dev/null)" ] || fail "the message box did not close on its OK button"
close_window
exit 0
