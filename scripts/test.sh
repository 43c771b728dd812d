#!/usr/bin/env bash
# Builds Kestavon and runs every test: once as released, once under AddressSanitizer and
# UndefinedBehaviorSanitizer; the tests over pseudo-terminals once more with the serial port
# through QSerialPort; then every fuzz target (clang) over its seeds and a short
# fixed run of mutations; last, Kestavon built for Windows, with its tests, its installer and
# its programs against simulated boards under Wine (scripts/check-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# As many build jobs as the machine has cores (check-windows.sh and build-windows.sh read it too).
export KESTAVON_JOBS="${KESTAVON_JOBS:-$(nproc)}"

for preset in release sanitize qserialport; do
    echo "=== $preset ==="
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$KESTAVON_JOBS"
    ctest --preset "$preset"
done

echo "=== fuzz ==="
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$KESTAVON_JOBS"
ctest --preset fuzz

echo "=== windows ==="
scripts/check-windows.sh
