#!/usr/bin/env bash
# Installs the Debian packages the build, the window and the tests need, and only the missing ones.
# Usage: scripts/deps.sh build|run|test|package
set -euo pipefail

build=(cmake g++ make pkg-config gettext libgtest-dev nlohmann-json3-dev qt6-base-dev
       qt6-base-dev-tools libgl-dev qt6-tools-dev qt6-l10n-tools qt6-multimedia-dev
       libfuse3-dev libglib2.0-dev libzstd-dev libssl-dev)
run=(fonts-noto-cjk qt6-translations-l10n gstreamer1.0-plugins-base gstreamer1.0-plugins-good
     fuse3 fonts-ipafont-gothic)
test=(imagemagick hyperfine jq rsync vim desktop-file-utils clang libclang-rt-14-dev clang-format
      debhelper devscripts librsvg2-bin
      fonts-noto-cjk dpkg-dev file man-db python3 lintian appstream shared-mime-info libglib2.0-bin
      qt6-translations-l10n libarchive-tools fuse3 fonts-ipafont-gothic zsh fish locales libc-l10n
      tumbler dbus libfile-mimeinfo-perl xdg-utils xdelta3 time xvfb python3-pyatspi at-spi2-core)

# A package build needs dpkg-buildpackage and what debian/control declares, nothing of the tests.
if [ "${1:-}" = package ]; then
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    cd "$(dirname "$0")/.."
    if ! command -v dpkg-checkbuilddeps > /dev/null; then
        "${sudo[@]}" apt-get update -qq
        DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends dpkg-dev
    fi
    dpkg-checkbuilddeps 2> /dev/null && exit 0
    echo "Installing the build dependencies of debian/control"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get build-dep -y -qq --no-install-recommends ./
    exit 0
fi

case "${1:-build}" in
    build) wanted=("${build[@]}") ;;
    run) wanted=("${build[@]}" "${run[@]}") ;;
    test) wanted=("${build[@]}" "${test[@]}") ;;
    *) echo "usage: $0 build|run|test|package" >&2; exit 2 ;;
esac

missing=()
for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing Debian packages: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
