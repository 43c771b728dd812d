#!/usr/bin/env bash
# Builds Kestavon and starts it connected to four simulated boards on COM1 to COM4
# (device numbers 1 to 4). The boards' traffic is printed here, one frame a line; the lines
# run at their real speed, and an image a board receives by firmware update is written to
# COM<n>-firmware.bin in the demo folder. Commands for the boards go to zeko-sim.in there.
# The demo keeps its settings in a folder of its own, so your own settings are left alone.
set -euo pipefail
cd "$(dirname "$0")/.."

# The window needs a desktop: without one Qt would only abort after the whole build.
no_desktop() {
    [[ -n "${QT_QPA_PLATFORM:-}" || -n "${WAYLAND_DISPLAY:-}" ]] && return 1
    [[ -z "${DISPLAY:-}" ]] && return 0
    # A local display (":0", ":0.0") has its socket; a remote one is left to Qt.
    [[ $DISPLAY =~ ^:([0-9]+)(\.[0-9]+)?$ ]] && [[ ! -S /tmp/.X11-unix/X${BASH_REMATCH[1]} ]]
}
if no_desktop; then
    echo "The demo opens Kestavon's window and needs a desktop: start it in a desktop session," \
        "or install xvfb (sudo apt-get install xvfb) and run: xvfb-run -a ./scripts/demo.sh" >&2
    exit 1
fi
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j 2 --target kestavon zeko-sim kestavon-cli

demo="${XDG_STATE_HOME:-$HOME/.local/state}/kestavon-demo"
config="$demo/config"
mkdir -p "$config/Kestavon"
log="$demo/zeko-sim.log"

conf="$config/Kestavon/Kestavon.conf"
# First run: the example firmware is the file to update with.
if ! grep -qs '^\[FIRMWARE\]' "$conf"; then
    printf '[FIRMWARE]\nFilename=%s\n' "$PWD/examples/demo-firmware.h86" >>"$conf"
fi
# First run: the example macro script drives the macro buttons.
if ! grep -qs '^\[MAKROS\]' "$conf"; then
    printf '[MAKROS]\nFilename=%s\n' "$PWD/examples/demo-macros.ksm" >>"$conf"
fi

sim_args=(--pace --settings "$conf")
for n in 1 2 3 4; do
    sim_args+=(--com "$n" --device "$n" --link "$demo/COM$n" --image "$demo/COM$n-firmware.bin")
    # File system: the example records at start; written to COM<n>-records.ksf whenever a
    # download or an erase changed them.
    sim_args+=(--records "$PWD/examples/demo-records.ksf" --records-out "$demo/COM$n-records.ksf")
done
# First run: an upload goes to board.ksf in the demo folder.
if ! grep -qs '^\[FILESYSTEM\]' "$conf"; then
    printf '[FILESYSTEM]\nFilename=%s\n' "$demo/board.ksf" >>"$conf"
fi
# DDC: the board on COM5 echoes every byte (Filesystem > DDC Download), the one on COM6 takes
# DVI/LVDS records (dviLVDS/TTL > Download); each writes what it stored beside the others.
# The example DDC folder is the one to download from.
sim_args+=(--com 5 --ddc --link "$demo/COM5" --image "$demo/COM5-ddc.bin")
sim_args+=(--com 6 --dvi --link "$demo/COM6" --image "$demo/COM6-dvi.bin")
if ! grep -qs '^\[DVILVDS\]' "$conf"; then
    printf '[DVILVDS]\nPathname=%s/\n' "$PWD/examples/ddc" >>"$conf"
fi
# Lines written to zeko-sim.in reach zeko-sim's standard input ("COM1 bootstrap" puts that
# board into its bootstrap mode). Held open here for writing, so it never sees an end.
control="$demo/zeko-sim.in"
rm -f "$control"
mkfifo "$control"
exec 3<>"$control"
: >"$log" # there before tail looks for it, which may be before zeko-sim's shell opens it
build/release/sim/zeko-sim "${sim_args[@]}" <&3 >>"$log" 2>&1 &
sim=$!
tail -n +1 -f "$log" &
tail=$!
trap 'kill $sim $tail 2>/dev/null || true' EXIT

for _ in $(seq 100); do
    grep -q '^ready' "$log" && break
    kill -0 $sim 2>/dev/null || { echo "zeko-sim did not start" >&2; exit 1; }
    sleep 0.1
done

# kestavon-cli in another shell reaches the same boards with the demo's settings.
echo "kestavon-cli against these boards: in another shell, paste"
printf '    export KESTAVON_SETTINGS=%q PATH=%q:"$PATH"\n' "$conf" "$PWD/build/release/cli"
XDG_CONFIG_HOME="$config" build/release/app/kestavon
