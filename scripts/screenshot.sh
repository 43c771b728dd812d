#!/usr/bin/env bash
# Renders the main window, connected to a simulated board, under Xvfb into
# docs/main-window.png for the README.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh screenshot
cmake --preset release >/dev/null
cmake --build --preset release -j 2 --target kestavon zeko-sim

work=$(mktemp -d)
display=:97
Xvfb "$display" -screen 0 800x640x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
# The example files of the demo, so the fields and the macro buttons show what a user sees.
mkdir -p "$work/config/Kestavon"
printf '[FIRMWARE]\nFilename=%s\n[MAKROS]\nFilename=%s\n[DVILVDS]\nPathname=%s/\n' \
    "$PWD/examples/demo-firmware.h86" "$PWD/examples/demo-macros.ksm" "$PWD/examples/ddc" \
    >"$work/config/Kestavon/Kestavon.conf"
build/release/sim/zeko-sim --quiet --settings "$work/config/Kestavon/Kestavon.conf" \
    --com 1 --device 7 --link "$work/COM1" >"$work/sim.log" 2>&1 &
sim=$!
trap 'kill $app $sim $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
app=
for _ in $(seq 50); do grep -q '^ready' "$work/sim.log" && break; sleep 0.1; done

DISPLAY=$display XDG_CONFIG_HOME="$work/config" build/release/app/kestavon &
app=$!
window=
for _ in $(seq 50); do
    window=$(DISPLAY=$display xwininfo -root -tree | awk '/"Kestavon": \("kestavon"/ {print $1; exit}')
    [[ -n "$window" ]] && break
    sleep 0.2
done
[[ -n "$window" ]] || { echo "the main window did not appear" >&2; exit 1; }
sleep 1
DISPLAY=$display /usr/bin/import -window "$window" docs/main-window.png
echo "wrote docs/main-window.png"
