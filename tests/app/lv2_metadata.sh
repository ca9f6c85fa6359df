#!/usr/bin/env bash
# Parses the built bundle's description as an LV2 host does (RDF through sordi, then lilv's own
# view through lv2info) and checks what hosts file it under and offer from it: the plug-in is an
# lv2:Plugin and an lv2:ModulatorPlugin, every preset has a name, the factory presets are there
# (one per file in assets/presets, labelled with its name, each with a state), and no empty address
# stands in for the maker's e-mail.
set -euo pipefail
bundle=$(cd "$1" && pwd)
uri="https://glimmerfold.audio/plugins/tessaran"
rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#type"
lv2="http://lv2plug.in/ns/lv2core#"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

triples=""
for file in manifest.ttl dsp.ttl presets.ttl; do
    triples+=$(sordi -i turtle -o ntriples "file://$bundle/$file" "file://$bundle/$file") || fail "$file does not parse"
    triples+=$'\n'
done

types=$(awk -v s="<$uri>" -v p="<$rdf>" '$1 == s && $2 == p { print $3 }' <<<"$triples" | sort -u)
echo "types of <$uri>:" $types
grep -qx "<${lv2}Plugin>" <<<"$types" || fail "not an lv2:Plugin"
grep -qx "<${lv2}ModulatorPlugin>" <<<"$types" || fail "not an lv2:ModulatorPlugin"

presets=$(awk -v p="<$rdf>" '$2 == p && $3 == "<http://lv2plug.in/ns/ext/presets#Preset>" { print $1 }' <<<"$triples" | sort -u)
for preset in $presets; do
    label=$(awk -v s="$preset" '$1 == s && $2 == "<http://www.w3.org/2000/01/rdf-schema#label>" { $1 = $2 = ""; print }' <<<"$triples" | sort -u)
    echo "preset $preset:$label"
    [[ "$label" =~ \"[^\"]+\" ]] || fail "preset $preset has no name"
done
echo "$(wc -w <<<"$presets") preset(s) in the bundle"

# The factory set: every file of assets/presets, by label, with the wrapper's state string.
factory_dir="$(dirname "$0")/../../assets/presets"
expected=$(cd "$factory_dir" && ls -1 *.tspreset | sed 's/\.tspreset$//' | sort)
labels=$(awk '$2 == "<http://www.w3.org/2000/01/rdf-schema#label>" { $1 = $2 = ""; sub(/^ +/, ""); sub(/ \.$/, ""); print }' <<<"$triples" \
    | sed 's/^"\(.*\)"$/\1/' | sort -u)
listed=$(comm -12 <(echo "$expected") <(echo "$labels") | wc -l)
[ "$listed" -eq "$(echo "$expected" | wc -l)" ] || fail "only $listed of the $(echo "$expected" | wc -l) factory presets are labelled in the bundle"
manifest_presets=$(sordi -i turtle -o ntriples "file://$bundle/manifest.ttl" "file://$bundle/manifest.ttl" \
    | awk '$3 == "<http://lv2plug.in/ns/ext/presets#Preset>"' | wc -l)
[ "$manifest_presets" -eq "$(echo "$expected" | wc -l)" ] || fail "the manifest lists $manifest_presets presets"
states=$(grep -cE "<https://glimmerfold.audio/plugins/tessaran:StateString> \"[0-9]+\.VMjLg" "$bundle/presets.ttl" || true)
[ "$states" -eq "$(echo "$expected" | wc -l)" ] || fail "$states presets carry a state block"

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
lilv_presets=$(sed -n '/^\tPresets:/,/^\t[A-Z]/p' <<<"$info" | grep -cE '^\s+[A-Z][a-zA-Z-]* - ' || true)
echo "lv2info lists $lilv_presets presets"
[ "$lilv_presets" -eq "$(echo "$expected" | wc -l)" ] || fail "lv2info lists $lilv_presets presets"

exit $failed
