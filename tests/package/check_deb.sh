#!/usr/bin/env bash
# Checks the Debian package `make deb` built: its file list and control fields, lintian (no
# errors), then unpacks it with dpkg-deb -x into a temporary folder and runs what it holds from
# there: lilv's view of the LV2 bundle, the framework-hosted battery on both plug-ins, the app on
# a virtual display, the renderer, the desktop entry.
# usage: tests/package/check_deb.sh PACKAGE.deb BUILD_DIR
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
deb=$(readlink -f "$1")
build=$(readlink -f "$2")
work=$(mktemp -d /tmp/tessaran-deb-XXXXXX)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home
mkdir -p "$HOME"
failed=0
check() { # check DESCRIPTION COMMAND...: runs the command, reports and counts the outcome
    local what=$1
    shift
    if "$@"; then echo "CHECK ok $what"; else echo "CHECK FAIL $what"; failed=1; fi
}

# The VST3 bundle's folder for the build's processor, as the framework named it (x86_64-linux, ...).
vst3_arch=$(sed -n 's/^JUCE_TARGET_ARCHITECTURE:INTERNAL=//p' "$build/CMakeCache.txt")-linux
echo "== contents of $(basename "$deb")"
expected='/usr/bin/tessaran
/usr/bin/tessaran-render
/usr/lib/lv2/Tessaran.lv2/dsp.ttl
/usr/lib/lv2/Tessaran.lv2/libTessaran.so
/usr/lib/lv2/Tessaran.lv2/manifest.ttl
/usr/lib/lv2/Tessaran.lv2/presets.ttl
/usr/lib/lv2/Tessaran.lv2/ui.ttl
/usr/lib/vst3/Tessaran.vst3/Contents/'"$vst3_arch"'/Tessaran.so
/usr/share/applications/tessaran.desktop
/usr/share/doc/tessaran/changelog.gz
/usr/share/doc/tessaran/copyright
/usr/share/icons/hicolor/128x128/apps/tessaran.png
/usr/share/icons/hicolor/16x16/apps/tessaran.png
/usr/share/icons/hicolor/24x24/apps/tessaran.png
/usr/share/icons/hicolor/256x256/apps/tessaran.png
/usr/share/icons/hicolor/32x32/apps/tessaran.png
/usr/share/icons/hicolor/48x48/apps/tessaran.png
/usr/share/icons/hicolor/64x64/apps/tessaran.png
/usr/share/man/man1/tessaran-render.1.gz
/usr/share/man/man1/tessaran.1.gz'
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' | sort)
echo "$files"
check "the package holds exactly the expected files" [ "$files" = "$expected" ]
owners=$(dpkg-deb -c "$deb" | awk '{ print $2 }' | sort -u)
check "every file belongs to root/root" [ "$owners" = "root/root" ]
control=$(dpkg-deb -f "$deb" Package Version Architecture Section Depends)
echo "$control"
check "package tessaran, section sound" grep -qz "Package: tessaran.*Section: sound" <<<"$control"
check "it depends on the C library and X11" grep -qE "Depends:.*libc6.*" <<<"$control"
check "it depends on X11, which the framework opens at run time" grep -qE "Depends:.*libx11-6" <<<"$control"

echo "== lintian"
# lintian's own verdict: it exits non-zero on errors, and when it is missing or fails itself.
lintian --allow-root "$deb" 2>&1
lint_status=$?
check "lintian reports no errors (exit status $lint_status)" [ $lint_status = 0 ]

echo "== unpacked into $work/root"
dpkg-deb -x "$deb" "$work/root"
unpacked=$work/root/usr
check "the desktop entry validates" desktop-file-validate "$unpacked/share/applications/tessaran.desktop"
check "the desktop entry starts tessaran, which is there" bash -c \
    '[ "$(sed -n "s/^Exec=//p" "$1")" = tessaran ] && [ -x "$2/bin/tessaran" ]' _ "$unpacked/share/applications/tessaran.desktop" "$unpacked"
for icon in "$unpacked"/share/icons/hicolor/*/apps/tessaran.png; do
    size=$(basename "$(dirname "$(dirname "$icon")")")
    check "the $size icon is a PNG of that size" bash -c '[ "$(identify -format %m%wx%h "$1")" = "PNG$2" ]' _ "$icon" "$size"
done
info=$(LV2_PATH="$unpacked/lib/lv2:/usr/lib/lv2" lv2info https://glimmerfold.audio/plugins/tessaran 2>&1)
grep -P "^\t(Name|Class|Bundle):" <<<"$info"
check "lilv finds the unpacked LV2 bundle, a modulator" bash -c 'grep -q "Bundle:.*'"$work"'/root/usr/lib/lv2/Tessaran.lv2" <<<"$1" && grep -qP "^\tClass:\s+Modulator" <<<"$1"' _ "$info"
check "the unpacked renderer runs" bash -c '"$1" --list-params | grep -q "^ringFrequency "' _ "$unpacked/bin/tessaran-render"
check "the unpacked app starts, idles and quits on a virtual display" \
    xvfb-run -a -s "-screen 0 1920x1200x24" "$root/tests/app/standalone_smoke.sh" "$unpacked/bin/tessaran"
host=$build/tests/host/tessaran_host_check_artefacts/Release/tessaran_host_check
check "the framework's hosts load the unpacked VST3 and LV2 plug-ins and put them through the battery" \
    env TESSARAN_VST3="$unpacked/lib/vst3/Tessaran.vst3" TESSARAN_LV2_DIR="$unpacked/lib/lv2" \
    xvfb-run -a -s "-screen 0 1920x1200x24" "$host" \
    --gtest_filter='Formats/HostBattery.LoadsTenTimesWithItsParametersInOrder/*:Formats/HostBattery.ImpulseAndBypassDelayEqualTheLatency/*:Formats/HostBattery.StateRoundTripsIntoAFreshInstance/*:Lv2Values.*:Lv2Choices.*'

if [ $failed -eq 0 ]; then echo "PACKAGE OK: $deb"; else echo "PACKAGE CHECKS FAILED: $deb"; fi
exit $failed
