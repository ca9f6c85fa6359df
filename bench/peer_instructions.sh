#!/usr/bin/env bash
# Instructions per stereo frame inside processBlock, counted by callgrind, for Tessaran and the
# peer ring modulators, each loaded through the framework's LV2 host, at 48 kHz and host blocks
# of 32 to 2048 samples: a figure that does not move with the machine's load. Valgrind does not
# run AVX-512 code, so Tessaran's count is that of its AVX2 kernels.
# usage: bench/peer_instructions.sh [path/to/tessaran_host_check]
set -euo pipefail
host="${1:-build/tests/host/tessaran_host_check_artefacts/Release/tessaran_host_check}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
xvfb-run -a valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$work/cg.%p" \
    "$host" --compare-peers --instructions >/dev/null 2>"$work/log" || { tail -20 "$work/log" >&2; exit 1; }
# Each dump is named by the client request "label|block|frames"; its totals line has the count.
for f in $(ls -v "$work"/cg.*); do
    awk '/^desc: Trigger: Client Request: / { sub(/^desc: Trigger: Client Request: /, ""); label = $0 }
         /^totals: / { total = $2 }
         END { if (label != "") print label "|" total }' "$f"
done | awk -F'|' '
    { name[$1] = 1; if (!($1 in order)) order[$1] = ++rows; block[$2] = 1; cost[$1, $2] = $4 / $3 }
    END {
        n = split("32 64 128 256 512 2048", sizes, " ")
        printf "\nInstructions per stereo frame in processBlock (callgrind, LV2 host, 48 kHz):\n\n%-42s", "host block size:"
        for (i = 1; i <= n; ++i) printf " %7d", sizes[i]
        printf "\n"
        for (r = 1; r <= rows; ++r)
            for (p in order) if (order[p] == r) {
                printf "%-42s", p
                for (i = 1; i <= n; ++i) printf " %7.0f", cost[p, sizes[i]]
                printf "\n"
            }
    }'
