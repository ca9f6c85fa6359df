#!/usr/bin/env bash
# Parses the built bundle's description as an LV2 host does (RDF through sordi, then lilv's own
# view through lv2info) and checks what hosts file it under and offer from it: the plug-in is an
# lv2:Plugin and an lv2:ModulatorPlugin, every preset has a name, and no empty address stands in
# for the maker's e-mail.
set -euo pipefail
bundle=$(cd "$1" && pwd)
uri="https://glimmerfold.audio/plugins/tessaran"
rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#type"
lv2="http://lv2plug.in/ns/lv2core#"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

triples=""
for file in manifest.ttl dsp.ttl; do
    triples+=$(sordi -i turtle -o ntriples "file://$bundle/$file" "file://$bundle/$file") || fail "$file does not parse"
    triples+=$'\n'
done

types=$(awk -v s="<$uri>" -v p="<$rdf>" '$1 == s && $2 == p { print $3 }' <<<"$triples" | sort -u)
echo "types of <$uri>:" $types
grep -qx "<${lv2}Plugin>" <<<"$types" || fail "not an lv2:Plugin"
grep -qx "<${lv2}ModulatorPlugin>" <<<"$types" || fail "not an lv2:ModulatorPlugin"

presets=$(awk -v p="<$rdf>" '$2 == p && $3 == "<http://lv2plug.in/ns/ext/presets#Preset>" { print $1 }' <<<"$triples")
for preset in $presets; do
    label=$(awk -v s="$preset" '$1 == s && $2 == "<http://www.w3.org/2000/01/rdf-schema#label>" { $1 = $2 = ""; print }' <<<"$triples")
    echo "preset $preset:$label"
    [[ "$label" =~ \"[^\"]+\" ]] || fail "preset $preset has no name"
done
echo "$(wc -w <<<"$presets") preset(s) in the manifest"

if grep -q '<http://xmlns.com/foaf/0.1/mbox> <file:' <<<"$triples"; then
    fail "an empty foaf:mbox resolves to a file of the bundle"
fi

# lilv, which most Linux hosts use, with the LV2 core vocabularies installed on this machine.
# With a copy installed system-wide lilv may describe that one: the bundle it read must be this one.
info=$(LV2_PATH="$(dirname "$bundle"):/usr/lib/lv2:/usr/local/lib/lv2" lv2info "$uri")
grep -P "^\t(Name|Class|Author|Author Email|Bundle):" <<<"$info" || true
read_bundle=$(sed -n 's|^\tBundle:\s*file://\(.*\)|\1|p' <<<"$info")
[ "${read_bundle%/}" = "$bundle" ] || fail "lv2info read the bundle '${read_bundle:-none}', not $bundle"
grep -qE "^\s+Class:\s+Modulator" <<<"$info" || fail "lilv does not see the modulator class"

exit $failed
