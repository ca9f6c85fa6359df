#!/usr/bin/env bash
# Starts the Standalone app with a hostile audio-settings file (~/.config/Tessaran.settings): a
# pipe, a 100 MB file or 100 000 nested elements. The app must neither hang nor crash: its window
# comes up, it says once (on stderr and in one message box) that it starts with default audio
# settings, the file is renamed aside as it was, and the app quits on its close button, leaving a
# good settings file behind.
# usage: standalone_settings.sh APP pipe|huge|deep
set -u
kind="${2:-}"
setup_home() {
    mkdir -p "$1/.config"
    local file="$1/.config/Tessaran.settings"
    case "$kind" in
    pipe) mkfifo "$file" ;;
    huge) printf '<PROPERTIES><VALUE name="windowX" val="5"/></PROPERTIES>' >"$file" && truncate -s 100M "$file" ;;
    deep) { printf '<PROPERTIES>'; head -c 300000 /dev/zero | tr '\0' 'x' | sed 's/xxx/<a>/g'; } >"$file" ;;
    *) echo "usage: $0 APP pipe|huge|deep"; exit 2 ;;
    esac
}
source "$(dirname "$0")/app_window.sh" "$0" "$@"
settings="$home/.config/Tessaran.settings"

# One message box, named for what it is about; it is dismissed by its button.
box=""
for _ in $(seq 1 100); do
    box=$(xdotool search --all --pid "$pid" --name '^Audio settings$' 2>/dev/null)
    [ -n "$box" ] && break
    sleep 0.1
done
[ -n "$box" ] || fail "no message box said the audio settings could not be used"
[ "$(wc -l <<<"$box")" -eq 1 ] || fail "more than one message box"
eval "$(xdotool getwindowgeometry --shell "$box")"
xdotool mousemove --window "$box" $((WIDTH / 2)) $((HEIGHT - 42)) click 1
for _ in $(seq 1 50); do
    xdotool search --all --pid "$pid" --name '^Audio settings$' >/dev/null 2>&1 || break
    sleep 0.1
done
xdotool search --all --pid "$pid" --name '^Audio settings$' >/dev/null 2>&1 && fail "the message box did not close on its button"

said=$(grep -c 'starts with default audio settings' "$home/app.log")
[ "$said" -eq 1 ] || fail "the app said $said times that it starts with default audio settings"
aside="$settings.unreadable"
case "$kind" in
pipe) [ -p "$aside" ] || fail "the pipe was not kept aside as a pipe" ;;
huge) [ "$(stat -c %s "$aside")" -eq $((100 << 20)) ] || fail "the large file was not kept aside as it was" ;;
deep) [ "$(stat -c %s "$aside")" -gt 200000 ] || fail "the nested file was not kept aside as it was" ;;
esac
echo "the $kind was set aside and the app said so once: $(grep 'default audio settings' "$home/app.log")"

close_window
wait "$pid"
status=$?
[ "$status" -eq 0 ] || fail "app exited with status $status"
[ -f "$settings" ] && grep -q '<PROPERTIES>' "$settings" || fail "no good settings file was left behind"
echo "app exited with status 0 and wrote a good settings file"
