#!/usr/bin/env bash
# Renders the main window, connected to a simulated board, under Xvfb into
# docs/main-window.png for the README.
#   screenshot.sh           the Linux program
#   screenshot.sh windows   kestavon.exe under Wine (scripts/build-windows.sh builds it) into
#                           docs/main-window-windows.png
# KESTAVON_SHOT_FAMILY="Liberation Sans" shows the Linux program with no other font family
# installed, as a machine with only that family would (a fontconfig file of its own);
# KESTAVON_SHOT_FILE names the picture in place of docs/.
set -euo pipefail
cd "$(dirname "$0")/.."
windows=${1:-}
scripts/install-deps.sh screenshot
cmake --preset release >/dev/null
cmake --build --preset release -j 2 --target kestavon zeko-sim
if [[ $windows == windows ]]; then
    scripts/build-windows.sh >/dev/null
fi

work=$(mktemp -d)
display=:97
Xvfb "$display" -screen 0 800x640x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
# The example files of the demo, so the fields and the macro buttons show what a user sees.
mkdir -p "$work/config/Kestavon"
printf '[FIRMWARE]\nFilename=%s\n[MAKROS]\nFilename=%s\n[DVILVDS]\nPathname=%s/\n' \
    "$PWD/examples/demo-firmware.h86" "$PWD/examples/demo-macros.ksm" "$PWD/examples/ddc" \
    >"$work/config/Kestavon/Kestavon.conf"
if [[ $windows == windows ]]; then
    # Under Wine the board is on the Wine prefix's COM1, and the settings are in the prefix's
    # registry, with the example files' Windows paths (drive Z: is the root).
    export WINEPREFIX=$PWD/build/windows/wine WINEDEBUG=-all
    winpath() { printf 'Z:%s' "${1//\//\\}"; }
    setting() {
        build/windows/wine-run reg add "HKCU\\Software\\Kestavon\\Kestavon\\$1" /v "$2" /d "$3" /f \
            >/dev/null 2>&1
    }
    setting FIRMWARE Filename "$(winpath "$PWD/examples/demo-firmware.h86")"
    setting MAKROS Filename "$(winpath "$PWD/examples/demo-macros.ksm")"
    setting DVILVDS Pathname "$(winpath "$PWD/examples/ddc")\\"
    setting SERIALCOMM ZEKONO 7
    /usr/lib/wine/wineserver64 -k 2>/dev/null || true # a Wine desktop without the display
    build/release/sim/zeko-sim --quiet --com 1 --device 7 --link "$WINEPREFIX/ports/com1" \
        >"$work/sim.log" 2>&1 &
else
    build/release/sim/zeko-sim --quiet --settings "$work/config/Kestavon/Kestavon.conf" \
        --com 1 --device 7 --link "$work/COM1" >"$work/sim.log" 2>&1 &
fi
sim=$!
trap 'kill $app $sim $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
app=
for _ in $(seq 50); do grep -q '^ready' "$work/sim.log" && break; sleep 0.1; done

if [[ $windows == windows ]]; then
    # The modem lines and parity of a pseudo-terminal, as the tests under Wine have them.
    cmake --preset wine >/dev/null
    cmake --build --preset wine -j 2 --target kestavon_ptymodem >/dev/null
    DISPLAY=$display LD_PRELOAD=$PWD/build/wine/tests/wine/libkestavon_ptymodem.so \
        build/windows/wine-run build/windows/app/kestavon.exe 2>/dev/null &
    shot=docs/main-window-windows.png
else
    if [[ -n ${KESTAVON_SHOT_FAMILY:-} ]]; then
        # The family's files are the only fonts in the program's fontconfig.
        mkdir -p "$work/fonts"
        fc-list "$KESTAVON_SHOT_FAMILY" file | sed 's/: *$//' | while read -r f; do
            ln -s "$f" "$work/fonts/"
        done
        [[ -n $(ls "$work/fonts") ]] ||
            { echo "no font family \"$KESTAVON_SHOT_FAMILY\" is installed" >&2; exit 1; }
        cat >"$work/fonts.conf" <<END
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>$work/fonts</dir>
  <cachedir>$work/fontcache</cachedir>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
</fontconfig>
END
        export FONTCONFIG_FILE=$work/fonts.conf
    fi
    DISPLAY=$display XDG_CONFIG_HOME="$work/config" build/release/app/kestavon &
    shot=docs/main-window.png
fi
app=$!
window=
for _ in $(seq 50); do
    window=$(DISPLAY=$display xwininfo -root -tree | awk '/"Kestavon": \("kestavon/ {print $1; exit}')
    [[ -n "$window" ]] && break
    sleep 0.2
done
[[ -n "$window" ]] || { echo "the main window did not appear" >&2; exit 1; }
sleep 1
shot=${KESTAVON_SHOT_FILE:-$shot}
DISPLAY=$display /usr/bin/import -window "$window" "$shot"
if [[ $windows == windows ]]; then
    build/windows/wine-run reg delete 'HKCU\Software\Kestavon' /f >/dev/null 2>&1 || true
fi
echo "wrote $shot"
