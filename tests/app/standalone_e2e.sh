#!/usr/bin/env bash
# Drives the real Standalone app with X events: the MODULATION page, its MATRIX sub-page, the dice,
# undo and the zoom keys. Each control is found by what it shows (its text or name, through the control map the
# editor's own layout gives), and each click must change what it should in the window: the page,
# the sub-page, the matrix rows (dice), and the rows back exactly as they were (undo). Then the app
# is closed as a user would.
# usage: standalone_e2e.sh APP CONTROL_MAP_TOOL
set -u
source "$(dirname "$0")/app_window.sh" "$0" "$@"
control_map="$2"

# ImageMagick's own binaries by their full names (a wrapper called "convert" may shadow them).
shot() { /usr/bin/import-im6.q16 -window "$wid" "$home/shot.png" 2>/dev/null; }
# The first row from 20 to 140 of column 600 in the last shot whose colour is the editor top
# bar's near-black: where the editor starts, below the window's title bar and notice strip.
editor_top() {
    /usr/bin/convert-im6.q16 "$home/shot.png" -crop 1x121+600+20 +repage -depth 8 txt:- \
        | awk -F '[,:]' '/#10101|#11111|#0F0F1/ { print $2 + 20; exit }'
}
# The first and last columns of row $top in the last shot with the top bar's near-black: the
# editor's left and right edges.
editor_edges() {
    /usr/bin/convert-im6.q16 "$home/shot.png" -crop "${WIDTH}x1+0+$top" +repage -depth 8 txt:- \
        | awk -F '[,: ]+' '/#10101|#11111|#0F0F1/ { if (first == "") first = $1; last = $1 } END { print first, last }'
}
# A fingerprint of a rectangle of the editor (x y w h in editor coordinates) in a new shot.
region() {
    shot
    /usr/bin/convert-im6.q16 "$home/shot.png" -crop "$3x$4+$((left + $1))+$((top + $2))" +repage -depth 8 rgb:- | md5sum | cut -c1-32
}
# Waits (up to 15 s) until the rectangle's fingerprint is other than / equal to the one given.
wait_region() { # want(changed|same) fingerprint x y w h
    for _ in $(seq 1 75); do
        now=$(region "$3" "$4" "$5" "$6")
        if [ "$1" = changed ] && [ "$now" != "$2" ]; then return 0; fi
        if [ "$1" = same ] && [ "$now" = "$2" ]; then return 0; fi
        sleep 0.2
    done
    return 1
}
# Where a button is, by what it shows, on a page of the control map.
"$control_map" >"$home/main.map" && "$control_map" MODULATION >"$home/modulation.map" \
    && "$control_map" MODULATION MATRIX >"$home/matrix.map" || fail "no control map"
where() { awk -F '\t' -v t="$1" '$1 == t { print $2, $3; exit }' "$home/$2.map"; }
click() { xdotool mousemove --window "$wid" $((left + $1)) $((top + $2)) click 1; xdotool mousemove --window "$wid" "$left" 5; }

# The editor is drawn once its top bar shows.
top=""
for _ in $(seq 1 75); do
    shot
    top=$(editor_top)
    [ -n "$top" ] && break
    sleep 0.2
done
[ -n "$top" ] || fail "the editor never appeared"
eval "$(xdotool getwindowgeometry --shell "$wid")"
read -r left right <<<"$(editor_edges)"
if [ -z "$left" ] || [ $((right - left + 1)) -ne 1200 ]; then
    fail "the editor's top bar spans columns ${left:-?} to ${right:-?}, not 1200"
fi
echo "editor at x=$left y=$top in a ${WIDTH}x${HEIGHT} window"

read -r mod_x mod_y <<<"$(where MODULATION main)"
read -r lfo_x lfo_y <<<"$(where LFOs modulation)"
read -r matrix_x matrix_y <<<"$(where MATRIX modulation)"
read -r dice_x dice_y <<<"$(where Randomise matrix)"
read -r undo_x undo_y <<<"$(where UndoRedo matrix)"
read -r row1_x row1_y <<<"$(where 01 matrix)"
read -r row24_x row24_y <<<"$(where 24 matrix)"
for v in "$mod_x" "$lfo_x" "$matrix_x" "$dice_x" "$undo_x" "$row1_x" "$row24_x"; do
    [ -n "$v" ] || fail "a control was not found by its text"
done

# MODULATION: the sub-page tabs appear where the MAIN page has its cards.
tabs=$(region $((lfo_x - 40)) $((lfo_y - 18)) 80 36)
click "$mod_x" "$mod_y"
if ! wait_region changed "$tabs" $((lfo_x - 40)) $((lfo_y - 18)) 80 36; then
    # A window that has only just mapped may drop a click: that is said, then a second click is
    # harmless here.
    echo "note: the first click on MODULATION was lost; clicking again"
    click "$mod_x" "$mod_y"
    wait_region changed "$tabs" $((lfo_x - 40)) $((lfo_y - 18)) 80 36 || fail "MODULATION did not show its page"
fi

# MATRIX: the rows' enable buttons appear in the column where the LFOs sub-page has its panels.
rows_x=$((row1_x - 27)); rows_y=$((row1_y - 17)); rows_w=$((row24_x + 560 - rows_x)); rows_h=$((row24_y + 17 - rows_y))
column=$(region "$rows_x" "$rows_y" 54 "$rows_h")
click "$matrix_x" "$matrix_y"
wait_region changed "$column" "$rows_x" "$rows_y" 54 "$rows_h" || fail "MATRIX did not show the matrix"

# Dice on the matrix page: the routes change. Undo: they are exactly as before.
matrix=$(region "$rows_x" "$rows_y" "$rows_w" "$rows_h")
wait_region same "$matrix" "$rows_x" "$rows_y" "$rows_w" "$rows_h" || fail "the matrix page does not hold still"
click "$dice_x" "$dice_y"
wait_region changed "$matrix" "$rows_x" "$rows_y" "$rows_w" "$rows_h" || fail "the dice did not change the matrix"
click "$undo_x" "$undo_y"
wait_region same "$matrix" "$rows_x" "$rows_y" "$rows_w" "$rows_h" || fail "undo did not bring the matrix back"
echo "MODULATION, MATRIX, dice and undo each changed what they should"

# Zoom: Ctrl + plus draws the editor 10 % larger and the window follows; Ctrl + 0 returns it.
width() { xdotool getwindowgeometry --shell "$wid" | grep WIDTH | cut -d= -f2; }
zoom_key() {
    local from; from=$(width)
    xdotool key "$1"
    for _ in $(seq 1 75); do [ "$(width)" != "$from" ] && break; sleep 0.2; done
}
w100=$(width)
zoom_key ctrl+equal
w110=$(width)
zoom_key ctrl+0
echo "zoom: $w100 -> $w110 -> $(width)"
[ $((w110 - w100)) -ge 118 ] && [ $((w110 - w100)) -le 122 ] && [ "$(width)" = "$w100" ] \
    || fail "Ctrl + plus / Ctrl + 0 did not zoom the window"

# Closed by its title bar's close button, found by the cross it shows.
close_window
wait "$pid"
