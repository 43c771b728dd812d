#!/usr/bin/env bash
# Builds Kestavon for Windows on this Debian machine: Qt for Windows first, once
# (scripts/qt-mingw.sh keeps it), then kestavon.exe, kestavon-cli.exe and the installer. The
# installer's path is the last line printed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh windows
scripts/qt-mingw.sh >/dev/null
cmake --preset windows >/dev/null
cmake --build --preset windows -j "${KESTAVON_JOBS:-2}" --target kestavon kestavon-cli kestavon_installer
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/windows/CMakeCache.txt)
echo "$PWD/build/windows/Kestavon-$version-setup.exe"
