#!/usr/bin/env bash
# Runs a Windows program under Wine (Debian's wine64) in the Wine prefix PREFIX, made on first
# use, with the folders DLLS (a colon-separated list of Linux paths) on the program's PATH.
# The prefix's COM<n> is whatever PREFIX/ports/com<n> links to.
#   wine-run.sh PREFIX DLLS PROGRAM.exe [ARGUMENTS...]
# The windows preset runs its tests through this (its build folder's wine-run).
set -euo pipefail
export WINEPREFIX=$1
dlls=$2
shift 2
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko: nothing here needs them, and Wine would ask to download them.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
wine=/usr/lib/wine/wine64

# Windows paths of the folders: Wine's drive Z: is the Linux root.
winepath=
IFS=: read -ra folders <<<"$dlls"
for folder in "${folders[@]}"; do
    winepath+="${winepath:+;}Z:${folder//\//\\}"
done
export WINEPATH=$winepath

if [[ ! -f $WINEPREFIX/.made ]]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    # Tests start in parallel: one of them makes the prefix, the others wait for it.
    exec 9>"$WINEPREFIX.lock"
    flock 9
    if [[ ! -f $WINEPREFIX/.made ]]; then
        rm -rf "$WINEPREFIX"
        "$wine" wineboot --init >/dev/null 2>&1
        # COM1 to COM32 are the links in ports/ (the tests point them at zeko-sim's boards).
        # Without a setting of its own, Wine maps them to the PC's /dev/ttyS devices.
        mkdir -p "$WINEPREFIX/ports"
        {
            printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\r\n'
            for n in $(seq 32); do
                printf '"COM%d"="%s/ports/com%d"\r\n' "$n" "$WINEPREFIX" "$n"
            done
        } >"$WINEPREFIX/ports.reg"
        "$wine" regedit /S "Z:${WINEPREFIX//\//\\}\\ports.reg"
        /usr/lib/wine/wineserver64 -w
        touch "$WINEPREFIX/.made"
    fi
    exec 9>&-
fi
exec "$wine" "$@"
