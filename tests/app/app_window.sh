# Sourced by the scripts that drive the Standalone app: runs the calling script again under a
# virtual display of its own, then starts the app with a throwaway HOME and finds its window.
# usage: source app_window.sh "$0" "$@"   (the app's path is the script's first argument)
# calls: setup_home HOME first, if the script defines it
# sets: app, home, pid, wid; gives fail MESSAGE and close_window
if [ -z "${TESSARAN_APP_DISPLAY:-}" ]; then
    export TESSARAN_APP_DISPLAY=1
    exec xvfb-run -a -s "-screen 0 1920x1200x24" "$@"
fi
shift
app="$1"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
# A script may prepare the home before the app starts (a function setup_home HOME of its own).
if declare -F setup_home >/dev/null; then setup_home "$home"; fi
# Nothing of the runner's own: the per-user folders follow the throwaway HOME.
HOME="$home" env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME -u XDG_DOCUMENTS_DIR \
    "$app" >"$home/app.log" 2>&1 &
pid=$!

wid=""
for _ in $(seq 1 100); do
    wid=$(xdotool search --all --pid "$pid" --name "^Tessaran$" 2>/dev/null | head -n 1)
    [ -n "$wid" ] && break
    kill -0 "$pid" 2>/dev/null || { echo "app exited early"; cat "$home/app.log"; exit 1; }
    sleep 0.1
done
[ -n "$wid" ] || { echo "no Tessaran window appeared"; kill "$pid"; exit 1; }

fail() { echo "$1"; kill "$pid" 2>/dev/null; cat "$home/app.log"; exit 1; }

# Nothing here wakes the app with an X event it has no use for: the app reads the events its X
# library has queued about once a frame (source/standalone/XEventWake), so a window that
# keeps an old size, or a click that waits for the next event, fails the scripts.

# The window draws its own title bar. Its close button shows the framework's red cross (#9A131D)
# in the bar's right half: prints the cross's centre in window coordinates and its width, nothing
# if none shows.
close_button() {
    local width
    width=$(xdotool getwindowgeometry --shell "$wid" | sed -n 's/^WIDTH=//p')
    /usr/bin/import-im6.q16 -window "$wid" "$home/title.png" 2>/dev/null
    /usr/bin/convert-im6.q16 "$home/title.png" -crop "${width}x40+0+0" +repage -depth 8 txt:- 2>/dev/null \
        | awk -F '[,: ]+' -v half=$((width / 2)) '/#9A131D/ && $1 > half {
              if (n++ == 0) { x0 = x1 = $1; y0 = y1 = $2 }
              if ($1 < x0) x0 = $1; if ($1 > x1) x1 = $1; if ($2 < y0) y0 = $2; if ($2 > y1) y1 = $2 }
              END { if (n > 0) print int ((x0 + x1) / 2), int ((y0 + y1) / 2), x1 - x0 + 1 }'
}

# True once the app has exited, looking for up to $1 tenths of a second.
quits_within() {
    for _ in $(seq 1 "$1"); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    return 1
}

# Clicks the close button, as a user would: the app must quit within 5 s of the click. The cross
# must be one button's width and sit at the right end of a bar as wide as the window is now (a
# window drawn at an old size shows it further left).
close_window() {
    local x="" y="" w="" width="" deadline=$((SECONDS + 20))
    while [ "$SECONDS" -lt "$deadline" ]; do
        kill -0 "$pid" 2>/dev/null || fail "the app quit before its close button was clicked"
        width=$(xdotool getwindowgeometry --shell "$wid" | sed -n 's/^WIDTH=//p')
        read -r x y w <<<"$(close_button)"
        [ -n "$x" ] && [ -n "$width" ] && [ "$x" -gt $((width - 80)) ] && [ "$w" -le 14 ] && break
        x=""
        sleep 0.2
    done
    [ -n "$x" ] || fail "no close button (a red cross) at the right end of the title bar of a window ${width:-?} wide"
    xdotool mousemove --window "$wid" "$x" "$y" click 1
    quits_within 50 && return 0
    xdotool getwindowname "$wid" >/dev/null 2>&1 || fail "the window closed but the app did not exit within 10 s"
    xdotool mousemove --window "$wid" "$x" "$y" click 1
    quits_within 50 && fail "the app quit only after a second click on its close button"
    echo "app did not quit after its close button (at $x $y) was clicked twice"
    kill -9 "$pid"
    # what the killed app had in shared memory (the framework's X images) stays otherwise
    ipcs -m -p 2>/dev/null | awk -v p="$pid" '$3 == p { print $1 }' | xargs -r -n1 ipcrm -m 2>/dev/null
    exit 1
}
