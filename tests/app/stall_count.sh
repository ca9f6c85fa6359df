#!/usr/bin/env bash
# Starts the Standalone app RUNS times, each on a virtual display of its own, and each time clicks
# the order button and then resizes the window once, timing how long the window takes to show
# each: the cards swapped (another title where the ring card's was), and the window back at its
# smallest size with its title bar drawn that wide after being made smaller than that. The page
# holds still otherwise, so a window that waits for the next X event before it acts waits for
# ever (here up to the 3 s the probe looks). Counts the runs where either waited more than 200 ms.
#
# SLOW_REPLIES_US (default 250) makes the display answer the app late, as a busy machine's does:
# every wait of the app's X library for a reply starts that many microseconds late (app/shim),
# from 2 s after the start, so that events which a busy machine now and then lets arrive during
# such a wait arrive there often. 0 runs the app as it is.
#
# STALL_LIMIT_MS (default 200) is the wait that counts; `make test` runs 24 starts counting only
# waits of 2 s (a window that waits for the next X event), which a slow machine never reaches.
#
# usage: stall_count.sh APP CONTROL_MAP_TOOL WINDOW_PROBE SLOW_REPLIES_SHIM [RUNS=200] [JOBS=8]
# prints one line per run ("run N: click MS, resize MS") and the count; exits with 1 if any waited.
set -u
if [ "${1:-}" = "--one" ]; then
    # One run: --one N APP PROBE SHIM BUTTON_X BUTTON_Y WORKDIR
    n=$2 app=$3 probe=$4 shim=$5 button_x=$6 button_y=$7 work=$8
    asan_runtime=$(ldd "$app" 2>/dev/null | awk '/libasan/ { print $3; exit }')
    dir="$work/run$n"
    mkdir -p "$dir/home"
    Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$dir/display" 2>/dev/null &
    xvfb=$!
    for _ in $(seq 1 100); do [ -s "$dir/display" ] && break; sleep 0.05; done
    export DISPLAY=":$(head -n 1 "$dir/display")"
    preload=""
    [ "${SLOW_REPLIES_US:-250}" -gt 0 ] && preload="$shim"
    # An app built with AddressSanitizer refuses to start unless its runtime is loaded first.
    [ -n "$preload" ] && [ -n "$asan_runtime" ] && preload="$asan_runtime $preload"
    started=$SECONDS
    HOME="$dir/home" XDG_CONFIG_HOME="" XDG_DATA_HOME="" XDG_CACHE_HOME="" XDG_DOCUMENTS_DIR="" LD_PRELOAD="$preload" TESSARAN_SLOW_REPLIES_US="${SLOW_REPLIES_US:-250}" \
        TESSARAN_SLOW_REPLIES_AFTER_S=2 "$app" >"$dir/app.log" 2>&1 &
    pid=$!
    finish() {
        kill "$pid" 2>/dev/null
        for _ in $(seq 1 20); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null
        kill "$xvfb" 2>/dev/null
        wait 2>/dev/null
        # The framework's X images live in shared memory it frees only as it closes them: an app
        # killed leaves them behind until the machine restarts (4 MB each, thousands over runs).
        ipcs -m -p 2>/dev/null | awk -v p="$pid" '$3 == p { print $1 }' | xargs -r -n1 ipcrm -m 2>/dev/null
        echo "run $n: $1"
        exit 0
    }
    wid=""
    for _ in $(seq 1 150); do
        wid=$(xdotool search --all --pid "$pid" --name "^Tessaran$" 2>/dev/null | head -n 1)
        [ -n "$wid" ] && break
        sleep 0.1
    done
    [ -n "$wid" ] || finish "no window"
    read -r left top <<<"$("$probe" ready "$wid" 15000)"
    { [ "$left" = timeout ] || [ -z "$top" ]; } && finish "never drawn"
    # Past the first 2 s (the replies come late from then on) and settled.
    while [ $((SECONDS - started)) -lt 3 ]; do sleep 0.1; done
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    # Where the ring card's title is (editor coordinates 300, 118): another title once they swap.
    click=$("$probe" click "$wid" $((left + button_x)) $((top + button_y)) $((left + 282)) $((top + 100)) 36 36 3000)
    sleep 0.3
    resize=$("$probe" resize "$wid" 600 300 "$WIDTH" 3000)
    finish "click ${click:-?}, resize ${resize:-?}"
fi

app="$1" control_map="$2" probe="$3" shim="$4" runs="${5:-200}" jobs="${6:-8}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
xvfb-run -a -s "-screen 0 1920x1200x24" "$control_map" >"$work/main.map" || { echo "no control map"; exit 2; }
read -r button_x button_y <<<"$(awk -F '\t' '$1 == "RING  >  AM" { print $2, $3; exit }' "$work/main.map")"
[ -n "$button_x" ] || { echo "the order button is not in the control map"; exit 2; }

echo "replies from the display ${SLOW_REPLIES_US:-250} us late; $runs starts, $jobs at a time"
seq 1 "$runs" | xargs -P "$jobs" -I{} "$0" --one {} "$app" "$probe" "$shim" "$button_x" "$button_y" "$work" \
    | tee "$work/results"
limit="${STALL_LIMIT_MS:-200}"
waited=$(awk -v limit="$limit" '{ for (i = 3; i <= NF; i += 2) { v = $(i + 1); sub (",", "", v); if (v !~ /^[0-9]+$/ || v + 0 > limit) { n++; break } } } END { print n + 0 }' "$work/results")
stalled=$(grep -c timeout "$work/results")
echo "$waited of $runs runs waited more than $limit ms for a click or a resize ($stalled of them 3 s or more)"
[ "$waited" -eq 0 ]
