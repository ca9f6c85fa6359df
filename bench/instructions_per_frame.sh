#!/usr/bin/env bash
# Counts instructions per sample frame inside processBlock with callgrind: a figure that does not
# move with the machine's load, unlike wall time on shared machines. Valgrind does not run AVX-512
# code, so the count is that of the AVX2 kernels.
# usage: bench/instructions_per_frame.sh [defaults|heavy|modulated] [block sizes] [frames] [ID=VALUE ...]
#   e.g. bench/instructions_per_frame.sh modulated "32 256 2048"
#        bench/instructions_per_frame.sh modulated 256 98304 quality=clean
# VERBOSE=1 adds the functions that cost most, in instructions per frame.
set -euo pipefail
bench="${BENCH:-build/bench/tessaran_bench}"
setup="${1:-defaults}"
blocks="${2:-512}"
frames="${3:-98304}"
shift $(( $# < 3 ? $# : 3 ))
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for block in $blocks; do
    counted=$(( frames / block * block ))
    valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect='TessaranAudioProcessor::processBlock(*' \
        "$bench" --fixed "$setup" "$frames" "$block" "$@" >/dev/null 2>&1
    total=$(callgrind_annotate "$out" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')
    echo "$setup${*:+ ($*)}, $block-sample blocks: $((total / counted)) instructions per frame (48 kHz stereo)"
    if [ -n "${VERBOSE:-}" ]; then
        callgrind_annotate "$out" 2>/dev/null | awk -v f="$counted" '
            /file:function/ { on = 1; next }
            on && NF >= 2 && $1 ~ /^[0-9,]+$/ {
                n = $1; gsub(",", "", n); name = $0; sub(/^ *[0-9,]+ *\([ 0-9.%]*\) */, "", name)
                sub(/^[^:]*:/, "", name); sub(/\(.*/, "", name)
                if (n / f >= 1) printf "  %7.1f  %s\n", n / f, name }'
    fi
done
