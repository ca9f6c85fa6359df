# Sourced by the scripts that drive the Standalone app: runs the calling script again under a
# virtual display of its own, then starts the app with a throwaway HOME and finds its window.
# usage: source app_window.sh "$0" "$@"   (the app's path is the script's first argument)
# sets: app, home, pid, wid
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
