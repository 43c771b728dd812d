#!/usr/bin/env bash
# Builds Kestavon for Windows (the "windows" preset: MinGW-w64 and the Qt for Windows that
# scripts/qt-mingw.sh builds once and keeps), warnings as errors: kestavon.exe,
# kestavon-cli.exe and every test that runs on Windows; then runs the tests under Wine, in a
# Wine prefix of the build folder's own (scripts/wine-run.sh), and last the "wine" preset's
# tests, which run the Windows programs against zeko-sim's boards (tests/wine/).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh windows
scripts/qt-mingw.sh >/dev/null
cmake --preset windows >/dev/null
cmake --build --preset windows -j "${KESTAVON_JOBS:-2}"
# A Windows program under Wine now and then hangs at its start on a busy machine (wineserver),
# however simple the test: such a test gets one more try, and a fault of the program still
# fails both.
ctest --preset windows --repeat until-pass:2
# kestavon-cli.exe under Wine against zeko-sim's boards on the Wine prefix's COM ports.
cmake --preset wine >/dev/null
cmake --build --preset wine -j "${KESTAVON_JOBS:-2}"
ctest --preset wine --repeat until-pass:2
