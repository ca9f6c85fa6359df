#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the app need; only the missing ones.
set -euo pipefail

packages=(
    build-essential cmake pkg-config ccache git
    juce-modules-source lv2-dev lilv-utils sordi
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    xvfb xauth x11-utils xdotool imagemagick desktop-file-utils
    libflac-dev libxtst-dev
)
# The optional targets' own packages, named as groups: `--extra @deb` for `make deb` (CPack's
# dependency scan and lintian), `--extra @jalv` for the jalv checks that CI runs (jalv, a JACK
# server with its example clients, Python with NumPy for the spectra), `--extra @hosts` for
# `make test-hosts` (those, Ardour 7 with its headless Lua tool, gdb for the backtrace of a
# crashed host).
deb_packages=(lintian dpkg-dev)
jalv_packages=(jalv jackd2 python3 python3-numpy)
hosts_packages=(ardour "${jalv_packages[@]}" gdb)
if [ "${1:-}" = "--extra" ]; then
    shift
    for extra in "$@"; do
        case "$extra" in
        @deb) packages+=("${deb_packages[@]}") ;;
        @jalv) packages+=("${jalv_packages[@]}") ;;
        @hosts) packages+=("${hosts_packages[@]}") ;;
        *) packages+=("$extra") ;;
        esac
    done
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
    sudo=()
else
    command -v sudo >/dev/null || { echo "Need root or sudo to install: ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
