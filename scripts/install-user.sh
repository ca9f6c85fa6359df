#!/usr/bin/env bash
# Installs a built Tessaran for the current user, or removes it: the plug-ins in the per-user
# folders Linux hosts scan, the app and the renderer in ~/.local/bin, the app's desktop entry and
# icon under ~/.local/share (so it appears in the desktop's application menu).
# usage: scripts/install-user.sh install|uninstall [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
action=${1:-}
build=${2:-$root/build}
# The artefacts sit under the build type the folder was configured with (Release for `make install`).
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
artefacts=$build/Tessaran_artefacts/${build_type:-Release}
bin=${PREFIX_BIN:-$HOME/.local/bin}
data=${XDG_DATA_HOME:-$HOME/.local/share}
desktop=$data/applications/tessaran.desktop
icons=$data/icons/hicolor
sizes=(16x16 24x24 32x32 48x48 64x64 128x128 256x256)

# The Exec key takes the program in double quotes, where ", `, $ and \ need a backslash, which
# the key's own string escaping doubles; a % is doubled too.
exec_value() {
    printf '"%s"' "$(printf '%s' "$1" | sed -e 's/\\/\\\\\\\\/g' -e 's/["`$]/\\\\&/g' -e 's/%/%%/g')"
}

case "$action" in
install)
    if [ ! -d "$artefacts" ]; then
        echo "$0: no built Tessaran in $artefacts (build it first, e.g. with make build)" >&2
        exit 1
    fi
    mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$bin" "$(dirname "$desktop")"
    rm -rf "$HOME/.vst3/Tessaran.vst3" "$HOME/.lv2/Tessaran.lv2"
    cp -r "$artefacts/VST3/Tessaran.vst3" "$HOME/.vst3/"
    cp -r "$artefacts/LV2/Tessaran.lv2" "$HOME/.lv2/"
    install -m 755 "$artefacts/Standalone/Tessaran" "$bin/Tessaran"
    install -m 755 "$build/tessaran-render" "$bin/tessaran-render"
    # The drawn icon and the smaller ones the build scaled from it.
    for size in "${sizes[@]}"; do
        source=$build/packaging/icons/$size/apps/tessaran.png
        [ "$size" = 256x256 ] && source=$root/assets/icon.png
        install -D -m 644 "$source" "$icons/$size/apps/tessaran.png"
    done
    exec_line=$(exec_value "$bin/Tessaran")
    # awk's sub() and -v would both eat backslashes: the line goes through the environment, spliced.
    EXEC_LINE=$exec_line awk '{ i = index($0, "@TESSARAN_EXEC@"); if (i) $0 = substr($0, 1, i - 1) ENVIRON["EXEC_LINE"] substr($0, i + 15); print }' \
        "$root/packaging/tessaran.desktop.in" > "$desktop.tmp"
    mv "$desktop.tmp" "$desktop"
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$desktop"
    fi
    echo "Installed: ~/.vst3/Tessaran.vst3, ~/.lv2/Tessaran.lv2, $bin/Tessaran, $bin/tessaran-render,"
    echo "           the desktop entry $desktop and its icons"
    ;;
uninstall)
    rm -rf "$HOME/.vst3/Tessaran.vst3" "$HOME/.lv2/Tessaran.lv2"
    rm -f "$bin/Tessaran" "$bin/tessaran-render" "$desktop"
    for size in "${sizes[@]}"; do rm -f "$icons/$size/apps/tessaran.png"; done
    echo "Removed Tessaran from ~/.vst3, ~/.lv2, $bin and the desktop's application menu"
    ;;
*)
    echo "usage: $0 install|uninstall [BUILD_DIR]" >&2
    exit 2
    ;;
esac
