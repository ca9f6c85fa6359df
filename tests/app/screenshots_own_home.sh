#!/usr/bin/env bash
# The screenshot tool keeps to itself: run with a home that holds a user's editor settings (150 %
# at 1500 x 800), it leaves them as they were, writes nothing into that home (no preset folder),
# and draws every picture at its own size, the editor from no settings.
# usage: screenshots_own_home.sh SCREENSHOT_TOOL
set -u
tool="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
home="$work/home"
mkdir -p "$home/.config/Glimmerfold"
settings="$home/.config/Glimmerfold/Tessaran.settings"
printf '<PROPERTIES><VALUE name="editorSizeVersion" val="3"/><VALUE name="editorWidth" val="1500"/><VALUE name="editorHeight" val="800"/><VALUE name="editorZoom" val="150"/></PROPERTIES>' >"$settings"
cp "$settings" "$work/before"

HOME="$home" XDG_CONFIG_HOME="" XDG_DATA_HOME="" xvfb-run -a -s "-screen 0 1920x1200x24" "$tool" "$work/shots" >"$work/log" 2>&1 \
    || { cat "$work/log"; echo "the tool failed"; exit 1; }
cmp -s "$settings" "$work/before" || { echo "the user's settings were changed"; exit 1; }
[ "$(find "$home" -mindepth 1 | wc -l)" -eq 3 ] || { find "$home"; echo "the tool wrote into the user's home"; exit 1; }

# Every picture at the size it is named for (the 150 % one 1.5 times 1200 x 620).
status=0
for shot in "$work"/shots/*.png; do
    name=$(basename "$shot" .png)
    size=$(/usr/bin/identify-im6.q16 -format '%wx%h' "$shot")
    want=${name##*-}
    case "$name" in *zoom150*) want=1800x930 ;; esac
    [ "$size" = "$want" ] || { echo "$name is $size, not $want"; status=1; }
done
[ "$(ls "$work"/shots/*.png | wc -l)" -eq 12 ] || { echo "not the 12 pictures"; status=1; }
[ "$status" -eq 0 ] && echo "12 pictures at their sizes; the user's settings and home untouched"
exit "$status"
