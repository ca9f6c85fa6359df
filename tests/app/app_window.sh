# Sourced by the scripts that drive the Standalone app: runs the calling script again under a
# virtual display of its own, then starts the app with a throwaway HOME and finds its window.
# usage: source app_window.sh "$0" "$@"   (the app's path is the script's first argument)
# sets: app, home, pid, wid; gives fail MESSAGE and close_window
if [ -z "${TESSARAN_APP_DISPLAY:-}" ]; then
    export TESSARAN_APP_DISPLAY=1
    exec xvfb-run -a -s "-screen 0 1920x1200x24" "$@"
fi
shift
app="$1"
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

fail() { echo "$1"; kill "$pid" 2>/dev/null; cat "$home/app.log"; exit 1; }

# The window draws its own title bar. Its close button shows the framework's red cross (#9A131D)
# in the bar's right half: prints the cross's centre in window coordinates, nothing if none shows.
close_button() {
    local width
    width=$(xdotool getwindowgeometry --shell "$wid" | sed -n 's/^WIDTH=//p')
    /usr/bin/import-im6.q16 -window "$wid" "$home/title.png" 2>/dev/null
    /usr/bin/convert-im6.q16 "$home/title.png" -crop "${width}x40+0+0" +repage -depth 8 txt:- 2>/dev/null \
        | awk -F '[,: ]+' -v half=$((width / 2)) '/#9A131D/ && $1 > half {
              if (n++ == 0) { x0 = x1 = $1; y0 = y1 = $2 }
              if ($1 < x0) x0 = $1; if ($1 > x1) x1 = $1; if ($2 < y0) y0 = $2; if ($2 > y1) y1 = $2 }
              END { if (n > 0) print int ((x0 + x1) / 2), int ((y0 + y1) / 2) }'
}

# Clicks the close button, as a user would: the app must quit within 10 s of a click. After the
# resizes the framework now and then leaves the title bar drawn at an old width (the cross in the
# middle of the new bar) until something repaints it, and a click can land while the window is
# still settling and be lost: the cross is taken only once it sits at the right end of the bar,
# and a click that closes nothing within 5 s is made once more, as a user would.
close_window() {
    local at="" width x _try
    for _try in 1 2; do
        for _ in $(seq 1 50); do
            kill -0 "$pid" 2>/dev/null || return 0 # a slow quit after the first click
            width=$(xdotool getwindowgeometry --shell "$wid" | sed -n 's/^WIDTH=//p')
            at=$(close_button)
            x=${at%% *}
            [ -n "$at" ] && [ "$x" -gt $((width - 80)) ] && break
            # The pointer over the bar's right end, as a user's on the way to the button: the
            # framework repaints a button it hovers, so a bar still drawn at an old width shows up.
            xdotool mousemove --window "$wid" $((width - 20)) 16
            sleep 0.2
        done
        [ -n "$at" ] || fail "no close button (a red cross) in the window's title bar"
        [ "$x" -gt $((width - 80)) ] || fail "the close button (at $at) is not at the right end of a bar ${width} wide"
        # shellcheck disable=SC2086 # x and y
        xdotool mousemove --window "$wid" $at click 1
        for _ in $(seq 1 50); do
            kill -0 "$pid" 2>/dev/null || return 0
            sleep 0.1
        done
    done
    for _ in $(seq 1 50); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    echo "app did not quit after its close button (at $at) was clicked twice"
    kill -9 "$pid"
    exit 1
}
