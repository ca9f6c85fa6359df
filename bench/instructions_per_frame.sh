#!/usr/bin/env bash
# Counts instructions per sample frame inside processBlock with callgrind: a figure that does not
# move with the machine's load, unlike wall time on shared machines.
# usage: bench/instructions_per_frame.sh [defaults|heavy|modulated] [blocks]
set -euo pipefail
bench="${BENCH:-build/bench/tessaran_bench}"
setup="${1:-defaults}"
blocks="${2:-200}"
out=$(mktemp)
valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect='TessaranAudioProcessor::processBlock(*' \
    "$bench" --fixed "$setup" "$blocks" >/dev/null 2>&1
total=$(callgrind_annotate "$out" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')
echo "$setup: $((total / (blocks * 512))) instructions per frame (48 kHz stereo, 512-sample blocks)"
if [ -n "${VERBOSE:-}" ]; then callgrind_annotate "$out" | sed -n '24,40p' | cut -c1-140; fi
rm -f "$out"
