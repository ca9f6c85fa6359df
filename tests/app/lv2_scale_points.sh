#!/usr/bin/env bash
# Parses the built bundle's description as an LV2 host does (RDF, through sordi) and checks that
# limiterMode offers its six entries by label with the plain values 0..5 the plug-in expects.
set -euo pipefail
bundle="$1"
uri="https://glimmerfold.audio/plugins/tessaran"
triples=$(sordi -i turtle -o ntriples "file://$bundle/dsp.ttl" "$uri/" 2>/dev/null)
nodes=$(awk -v p="<$uri:limiterMode>" '$1 == p && $2 == "<http://lv2plug.in/ns/lv2core#scalePoint>" { print $3 }' <<<"$triples")
pairs=""
for node in $nodes; do
    label=$(awk -v n="$node" '$1 == n && $2 == "<http://www.w3.org/2000/01/rdf-schema#label>" { $1 = $2 = ""; sub(/^ +/, ""); sub(/ \.$/, ""); print }' <<<"$triples")
    value=$(awk -v n="$node" '$1 == n && $2 == "<http://www.w3.org/1999/02/22-rdf-syntax-ns#value>" { print $3 }' <<<"$triples")
    value=${value%%^^*}
    pairs+="${value//\"/} ${label}"$'\n'
done
sorted=$(printf '%s' "$pairs" | sort -n)
echo "$sorted"
expected='0 "Limiter Off"
1 "Transparent"
2 "Punch"
3 "Soft Clip"
4 "Hard Clip"
5 "Saturate"'
[ "$sorted" = "$expected" ] || { echo "limiterMode scale points are not 0..5 with their labels"; exit 1; }
