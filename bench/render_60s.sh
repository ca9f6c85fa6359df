#!/usr/bin/env bash
# Times tessaran-render on a 60 s stereo 48 kHz file (user + system CPU seconds, best of 3).
# usage: bench/render_60s.sh [extra tessaran-render options...]
set -euo pipefail
render="${RENDER:-build/tessaran-render}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work/in.wav" <<'PY'
import math, struct, sys, wave, random
random.seed(1)
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(2); w.setsampwidth(3); w.setframerate(48000)
    frames = bytearray()
    for i in range(48000 * 60):
        for ch in range(2):
            x = 0.5 * math.sin(2 * math.pi * (220 + 110 * ch) * i / 48000) + 0.1 * (random.random() - 0.5)
            frames += struct.pack("<i", int(x * 8388607))[:3]
    w.writeframes(bytes(frames))
PY
args=("$@")
[ ${#args[@]} -eq 0 ] && args=(--set ringFrequency=220)
best=""
for run in 1 2 3; do
    TIMEFORMAT="%U %S"
    cpu=$( { time "$render" "$work/in.wav" "$work/out.wav" --quiet "${args[@]}" ; } 2>&1 | tail -1 | awk '{ print $1 + $2 }')
    if [ -z "$best" ] || awk "BEGIN { exit !($cpu < $best) }"; then best=$cpu; fi
done
echo "tessaran-render, 60 s stereo 48 kHz, ${args[*]}: ${best} s CPU (best of 3)"
