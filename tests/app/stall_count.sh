#!/usr/bin/env bash
# Starts the Standalone app RUNS times, each on a virtual display of its own, and each time clicks
# MODULATION and then resizes the window once, timing how long the window takes to show each
# (the page's tabs drawn; the title bar's close button at the right end of the new width). Counts
# the runs where either waited more than 200 ms: a window that waits for the next X event before it
# acts on a click or a new size (with nothing else happening on the display) waits for ever, here
# up to the 3 s the probe looks. Runs go JOBS at a time.
# usage: stall_count.sh APP CONTROL_MAP_TOOL WINDOW_PROBE [RUNS=200] [JOBS=6]
# prints one line per run ("run N: click MS, resize MS") and the count; exits with 1 if any waited.
set -u
if [ "${1:-}" = "--one" ]; then
    # One run: --one N APP PROBE MOD_X MOD_Y TABS_X TABS_Y WORKDIR
    n=$2 app=$3 probe=$4 mod_x=$5 mod_y=$6 tabs_x=$7 tabs_y=$8 work=$9
    dir="$work/run$n"
    mkdir -p "$dir/home"
    pin=()
    if [ -n "${STALL_BUSY_CPUS:-}" ]; then
        # A busy machine: the app, its display and a busy loop share one processor.
        read -ra cpus <<<"$STALL_BUSY_CPUS"
        cpu=${cpus[$(((n - 1) % ${#cpus[@]}))]}
        pin=(taskset -c "$cpu")
        "${pin[@]}" sh -c 'while :; do :; done' &
        hog=$!
    fi
    "${pin[@]}" Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$dir/display" 2>/dev/null &
    xvfb=$!
    for _ in $(seq 1 100); do [ -s "$dir/display" ] && break; sleep 0.05; done
    export DISPLAY=":$(head -n 1 "$dir/display")"
    HOME="$dir/home" XDG_CONFIG_HOME= "${pin[@]}" "$app" >"$dir/app.log" 2>&1 &
    pid=$!
    finish() {
        kill "$pid" 2>/dev/null
        for _ in $(seq 1 20); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null
        kill "$xvfb" ${hog:-} 2>/dev/null
        wait 2>/dev/null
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
    [ "$left" = timeout ] || [ -z "$top" ] && finish "never drawn"
    sleep "${SETTLE:-0.5}"
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    click=$("$probe" click "$wid" $((left + mod_x)) $((top + mod_y)) $((left + tabs_x - 40)) $((top + tabs_y - 18)) 80 36 3000)
    sleep 0.3
    if [ "${STALL_RESIZE:-out}" = out ]; then
        resize=$("$probe" resize "$wid" 600 300 "$WIDTH" 3000)
    else
        resize=$("$probe" resize "$wid" $((WIDTH + 100)) $((HEIGHT + 80)) $((WIDTH + 100)) 3000)
    fi
    finish "click ${click:-?}, resize ${resize:-?}"
fi

app="$1" control_map="$2" probe="$3" runs="${4:-200}" jobs="${5:-6}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
xvfb-run -a -s "-screen 0 1920x1200x24" "$control_map" >"$work/main.map" \
    && xvfb-run -a -s "-screen 0 1920x1200x24" "$control_map" MODULATION >"$work/modulation.map" \
    || { echo "no control map"; exit 2; }
where() { awk -F '\t' -v t="$1" '$1 == t { print $2, $3; exit }' "$work/$2.map"; }
read -r mod_x mod_y <<<"$(where MODULATION main)"
read -r tabs_x tabs_y <<<"$(where LFOs modulation)"
[ -n "$mod_x" ] && [ -n "$tabs_x" ] || { echo "MODULATION or LFOs not in the control map"; exit 2; }

seq 1 "$runs" | xargs -P "$jobs" -I{} "$0" --one {} "$app" "$probe" "$mod_x" "$mod_y" "$tabs_x" "$tabs_y" "$work" \
    | tee "$work/results"
waited=$(awk '{ for (i = 3; i <= NF; i += 2) { v = $(i + 1); sub (",", "", v); if (v !~ /^[0-9]+$/ || v + 0 > 200) { n++; break } } } END { print n + 0 }' "$work/results")
echo "$waited of $runs runs waited more than 200 ms for a click or a resize"
[ "$waited" -eq 0 ]
