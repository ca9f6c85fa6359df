#!/usr/bin/env bash
# `make install` and `make uninstall` for a user, into a throwaway home: the plug-ins, the two
# programs, and a desktop entry (valid to desktop-file-validate) that starts the installed app
# and names an icon that is there; uninstall leaves none of it behind.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
home=$(mktemp -d "/tmp/tessaran install \$home-XXXXXX") # a space and a dollar, as real homes may hold
trap 'rm -rf "$home"' EXIT
export HOME=$home
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME XDG_DOCUMENTS_DIR PREFIX_BIN
failed=0
fail() { echo "FAIL: $*"; failed=1; }

"$root/scripts/install-user.sh" install "$build"
desktop=$home/.local/share/applications/tessaran.desktop
icons=$home/.local/share/icons/hicolor
vst3_arch=$(sed -n 's/^JUCE_TARGET_ARCHITECTURE:INTERNAL=//p' "$build/CMakeCache.txt")-linux
for f in "$home/.vst3/Tessaran.vst3/Contents/$vst3_arch/Tessaran.so" "$home/.lv2/Tessaran.lv2/manifest.ttl" \
         "$home/.local/bin/Tessaran" "$home/.local/bin/tessaran-render" "$desktop"; do
    [ -s "$f" ] || fail "missing $f"
done
[ -x "$home/.local/bin/Tessaran" ] || fail "the app is not executable"
# The app the build folder was configured for (a sanitizer build is RelWithDebInfo, not Release).
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
cmp -s "$home/.local/bin/Tessaran" "$build/Tessaran_artefacts/${build_type:-Release}/Standalone/Tessaran" \
    || fail "the installed app is not the $build_type one of $build"
desktop-file-validate "$desktop" || fail "desktop-file-validate refuses the entry"
cat "$desktop"

# The Exec key, unquoted as a desktop does, names the installed app; Icon names the icon's file.
exec_key=$(sed -n 's/^Exec=//p' "$desktop")
# Undone in the key's order: the string escapes (\\ to \), the quotes, the quoting's escapes, %%.
program=$(printf '%s' "$exec_key" | sed -e 's/\\\\/\\/g' -e 's/^"\(.*\)"$/\1/' -e 's/\\\(.\)/\1/g' -e 's/%%/%/g')
[ "$program" = "$home/.local/bin/Tessaran" ] || fail "Exec names '$program'"
[ "$(sed -n 's/^Icon=//p' "$desktop")" = tessaran ] || fail "Icon does not name the installed icon"
for size in 16x16 24x24 32x32 48x48 64x64 128x128 256x256; do
    [ "$(identify -format '%m%wx%h' "$icons/$size/apps/tessaran.png" 2>/dev/null)" = "PNG$size" ] || fail "no $size icon"
done

"$root/scripts/install-user.sh" uninstall "$build"
left=$(find "$home" -type f)
[ -z "$left" ] || fail "uninstall left: $left"
exit $failed
