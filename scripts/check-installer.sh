#!/usr/bin/env bash
# Tests the Windows installer INSTALLER under Wine in a fresh Wine prefix WORK/prefix: a silent
# install (/S), the installed kestavon-cli.exe's --version and German --help, the window
# starting (on Xvfb), the Start-menu entry and the entry in the list of installed programs,
# and a silent uninstall that leaves nothing behind.
#   check-installer.sh INSTALLER WORK
set -euo pipefail
installer=$1
work=$(realpath -m "$2") # Wine takes only an absolute prefix
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
wine=/usr/lib/wine/wine64
failed=0
fail() { echo "FAILED: $*"; failed=1; }

/usr/lib/wine/wineserver64 -k 2>/dev/null || true
rm -rf "$work"
mkdir -p "$work"
"$wine" wineboot --init >/dev/null 2>&1
/usr/lib/wine/wineserver64 -w

cp "$installer" "$work/setup.exe"
"$wine" "$work/setup.exe" /S >/dev/null 2>&1
/usr/lib/wine/wineserver64 -w
folder="$WINEPREFIX/drive_c/Program Files/Kestavon"
for file in kestavon.exe kestavon-cli.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll Qt6SerialPort.dll \
            libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll qt.conf uninstall.exe \
            plugins/platforms/qwindows.dll plugins/styles/qwindowsvistastyle.dll \
            translations/qtbase_de.qm; do
    [[ -f "$folder/$file" ]] || fail "not installed: $file"
done
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Kestavon/Kestavon.lnk"
[[ -f "$menu" ]] || fail "no Start-menu entry"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestavon'
"$wine" reg query "$key" /v DisplayName 2>/dev/null | grep -q Kestavon ||
    fail "not in the list of installed programs"

# The installed programs, started as a user would, with nothing of the build on their path.
cli='C:\Program Files\Kestavon\kestavon-cli.exe'
version=$("$wine" "$cli" --version 2>&1 | tr -d '\r')
[[ "$version" == "kestavon-cli "* ]] || fail "kestavon-cli --version: $version"
help=$("$wine" "$cli" --help 2>&1 | tr -d '\r')
# Qt's own headings, in German only with Qt's translations beside the program.
grep -q '^Optionen:' <<<"$help" || fail "kestavon-cli --help is not German: $(head -3 <<<"$help")"

# The window on a display of its own. (Wine's desktop, started by the programs above, has none:
# a new one comes with the display.)
/usr/lib/wine/wineserver64 -k 2>/dev/null || true
display=$((100 + $$ % 500))
while [[ -e /tmp/.X$display-lock ]]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
DISPLAY=:$display "$wine" 'C:\Program Files\Kestavon\kestavon.exe' >/dev/null 2>&1 &
app=$!
shown=
for _ in $(seq 100); do
    if DISPLAY=:$display xwininfo -root -tree 2>/dev/null | grep -q '"Kestavon"'; then
        shown=yes
        break
    fi
    sleep 0.2
done
[[ -n $shown ]] || fail "the window did not appear on :$display: $(DISPLAY=:$display xwininfo -root -tree 2>&1 | grep -c .) lines"
kill "$app" 2>/dev/null || true
/usr/lib/wine/wineserver64 -k 2>/dev/null || true
kill "$xvfb_pid" 2>/dev/null || true

"$wine" 'C:\Program Files\Kestavon\uninstall.exe' /S >/dev/null 2>&1
/usr/lib/wine/wineserver64 -w
[[ ! -e "$folder" ]] || fail "left behind: $(cd "$folder" && find . | head -5 | tr '\n' ' ')"
[[ ! -e "$(dirname "$menu")" ]] || fail "the Start-menu entry is left behind"
if "$wine" reg query "$key" >/dev/null 2>&1; then
    fail "the entry in the list of installed programs is left behind"
fi
/usr/lib/wine/wineserver64 -k 2>/dev/null || true
echo "installer: $(stat -c %s "$installer") bytes"
exit $failed
