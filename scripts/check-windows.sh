#!/usr/bin/env bash
# Checks that Kestavon stays buildable on Windows: every source a Windows build compiles (the
# program, kestavon-cli, the libraries and the tests) is compiled for Windows with MinGW-w64,
# warnings as errors, syntax only (Debian has no Qt 6 to link against for Windows).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh windows

cmake --preset windows >/dev/null
# moc's output is part of the sources; it does not depend on the platform.
mapfile -t mocs < <(ninja -C build/windows -t targets all | sed -n 's/^\([A-Za-z0-9_-]*_autogen\): .*/\1/p' | sort -u)
cmake --build build/windows --target "${mocs[@]}" >/dev/null
cmake -DCOMMANDS=build/windows/compile_commands.json -DWORK=build/windows/mingw \
    -P scripts/windows-check.cmake
