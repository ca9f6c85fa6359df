#!/usr/bin/env bash
# Installs a built Tessaran for the current user, or removes it: the plug-ins in the per-user
# folders Linux hosts scan, the app and the renderer in ~/.local/bin, the app's desktop entry and
# icon under ~/.local/share (so it appears in the desktop's application menu).
# usage: scripts/install-user.sh install|uninstall [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
action=${1:-}
build=${2:-$root/build}
artefacts=$build/Tessaran_artefacts/Release
bin=${PREFIX_BIN:-$HOME/.local/bin}
data=${XDG_DATA_HOME:-$HOME/.local/share}
desktop=$data/applications/tessaran.desktop
icon=$data/icons/hicolor/256x256/apps/tessaran.png

# The Exec key takes the program in double quotes, where ", `, $ and \ need a backslash, which
# the key's own string escaping doubles; a % is doubled too.
exec_value() {
    printf '"%s"' "$(printf '%s' "$1" | sed -e 's/\\/\\\\\\\\/g' -e 's/["`$]/\\\\&/g' -e 's/%/%%/g')"
}

case "$action" in
install)
    mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$bin" "$(dirname "$desktop")" "$(dirname "$icon")"
    rm -rf "$HOME/.vst3/Tessaran.vst3" "$HOME/.lv2/Tessaran.lv2"
    cp -r "$artefacts/VST3/Tessaran.vst3" "$HOME/.vst3/"
    cp -r "$artefacts/LV2/Tessaran.lv2" "$HOME/.lv2/"
    install -m 755 "$artefacts/Standalone/Tessaran" "$bin/Tessaran"
    install -m 755 "$build/tessaran-render" "$bin/tessaran-render"
    install -m 644 "$root/assets/icon.png" "$icon"
    exec_line=$(exec_value "$bin/Tessaran")
    # awk's sub() and -v would both eat backslashes: the line goes through the environment, spliced.
    EXEC_LINE=$exec_line awk '{ i = index($0, "@TESSARAN_EXEC@"); if (i) $0 = substr($0, 1, i - 1) ENVIRON["EXEC_LINE"] substr($0, i + 15); print }' \
        "$root/packaging/tessaran.desktop.in" > "$desktop.tmp"
    mv "$desktop.tmp" "$desktop"
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$desktop"
    fi
    echo "Installed: ~/.vst3/Tessaran.vst3, ~/.lv2/Tessaran.lv2, $bin/Tessaran, $bin/tessaran-render,"
    echo "           the desktop entry $desktop and its icon"
    ;;
uninstall)
    rm -rf "$HOME/.vst3/Tessaran.vst3" "$HOME/.lv2/Tessaran.lv2"
    rm -f "$bin/Tessaran" "$bin/tessaran-render" "$desktop" "$icon"
    echo "Removed Tessaran from ~/.vst3, ~/.lv2, $bin and the desktop's application menu"
    ;;
*)
    echo "usage: $0 install|uninstall [BUILD_DIR]" >&2
    exit 2
    ;;
esac
