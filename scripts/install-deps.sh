#!/usr/bin/env bash
# Installs the Debian packages that Kestavon needs to build, test and run, where missing.
#   install-deps.sh            build, tests, the program and its Debian package
#   install-deps.sh screenshot also what the README screenshot needs (Xvfb, ImageMagick)
#   install-deps.sh windows    also what the Windows build and its tests need: MinGW-w64, Wine,
#                              NSIS, Xvfb (scripts/qt-mingw.sh, scripts/windows.sh)
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-serialport-dev qt6-translations-l10n
          libgtest-dev libgmock-dev fonts-dejavu-core
          fonts-liberation # the usual stand-in for Arial: the window's tests draw it in that face too
          libxkbcommon-dev # Qt GUI's CMake files look for it (else configure warns "Could NOT find XKB")
          locales # a German locale for the tests, made where the system has none
          xdg-utils # Zeige Datei opens a file with the desktop's program through xdg-open
          clang libclang-rt-14-dev # clang and its libFuzzer for the fuzz targets
          help2man dpkg-dev lintian) # the manual pages and the Debian package
if [[ "${1:-}" == screenshot ]]; then
    packages+=(xvfb x11-utils imagemagick)
fi
if [[ "${1:-}" == windows ]]; then
    packages+=(g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
               dpkg-dev xz-utils # apt-get source unpacks Qt's sources with dpkg-source
               googletest # GoogleTest's sources, built for Windows
               wine64 # the Windows tests run under Wine
               nsis # the installer
               xvfb x11-utils imagemagick) # the window under Wine, and its screenshot
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
((${#missing[@]} == 0)) && exit 0

echo "Installing: ${missing[*]}"
install=(apt-get update -qq '&&' env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq
         "${missing[@]}")
if [[ $(id -u) -eq 0 ]]; then
    bash -c "${install[*]}"
elif command -v sudo >/dev/null; then
    sudo bash -c "${install[*]}"
else
    # Debian leaves sudo out when a root password is set: su asks for it.
    echo "(sudo is not installed: su asks for the root password)"
    su - root -c "${install[*]}" # a login shell: root's PATH, with the sbin folders dpkg needs
fi
