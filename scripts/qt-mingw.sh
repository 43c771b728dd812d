#!/usr/bin/env bash
# Builds Qt for Windows (x86_64, MinGW-w64 with posix threads) once and keeps it: Debian's own
# sources of the Qt that this machine's qt6-base-dev is (qt6-base, qt6-serialport), fetched
# with `apt-get source` through an apt configuration of its own (nothing in /etc changes), and
# GoogleTest from the sources Debian's googletest package installs. Only what Kestavon needs:
# Core, Gui, Widgets, Test, SerialPort, the windows and offscreen platforms, the windowsvista
# style.
#
# The prefix lives under ${XDG_CACHE_HOME:-~/.cache}/kestavon/, named by a key made of the Qt
# and GoogleTest versions, the configure line, the compiler's version and the toolchain file,
# so a change to any of them builds afresh and an unchanged one costs nothing.
#   qt-mingw.sh            builds what is missing; prints the prefix on its last line
#   qt-mingw.sh --prefix   prints the prefix without building (exit 1 while it is not built)
# The build runs at nice 10 with at most 8 jobs (KESTAVON_QT_JOBS sets fewer or more).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
toolchain=$root/cmake/mingw-w64-x86_64.cmake

version_of() { dpkg-query -W -f='${source:Version}' "$1"; }
qt_version=$(version_of qt6-base-dev)
serialport_version=$(version_of qt6-serialport-dev)
gtest_version=$(version_of googletest)
compiler_version=$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)

# The bundled zlib, pcre, libpng, harfbuzz, freetype and double-conversion build fine; what the
# program does not use stays out. Debian's +dfsg tarball lacks src/3rdparty/wintab, which the
# tablet events need.
configure=(-release -shared -xplatform win32-g++ -qt-host-path /usr
           -nomake examples -nomake tests -no-feature-tabletevent
           -no-opengl -no-dbus -no-vulkan -no-icu -no-feature-sql -no-feature-network
           -no-feature-concurrent -no-feature-xml -no-feature-printsupport
           -qt-zlib -qt-pcre -qt-libpng -no-libjpeg -qt-harfbuzz -qt-freetype
           -qt-doubleconversion)
key=$( (printf '%s\n' "$qt_version" "$serialport_version" "$gtest_version" "$compiler_version" \
            "${configure[*]}"; cat "$toolchain") | sha256sum | cut -c1-12)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/kestavon
upstream=${qt_version%%[+-]*}
prefix=$cache/qt-${upstream}-mingw-$key

if [[ "${1:-}" == --prefix ]]; then
    [[ -f $prefix/.complete ]] || { echo "Qt for Windows is not built: run $0" >&2; exit 1; }
    echo "$prefix"
    exit 0
fi
if [[ -f $prefix/.complete ]]; then
    echo "$prefix"
    exit 0
fi

"$root"/scripts/install-deps.sh windows
mkdir -p "$cache"
# One build at a time: a second run waits here and then finds the prefix made.
exec 9>"$cache/qt-mingw.lock"
flock 9
if [[ -f $prefix/.complete ]]; then
    echo "$prefix"
    exit 0
fi

jobs=${KESTAVON_QT_JOBS:-$(($(nproc) < 8 ? $(nproc) : 8))}
work=$cache/qt-build-$key
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"
# The toolchain the prefix was built with stays beside it: Qt's own CMake files name it.
cp "$toolchain" "$prefix/mingw-w64-x86_64.cmake"

# --- the sources, through an apt configuration of this script's own --------------------------
# Debian's archive as this machine's apt reaches it (the entries whose origin is Debian), with
# deb-src in place of deb.
apt_dir=$cache/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts"
apt-cache policy | awk '
    $1 ~ /^[0-9]+$/ && $NF == "Packages" && $2 ~ /:\/\// { uri = $2; dist = $3; next }
    uri != "" && /release / && /o=Debian/ {
        split(dist, d, "/")
        if (d[2] != "") print "deb-src " uri " " d[1] " " d[2]
        uri = ""
    }
    /^ *[0-9]+ / { uri = "" }' | sort -u >"$apt_dir/sources.list"
if [[ ! -s $apt_dir/sources.list ]]; then
    echo "apt knows no Debian archive on this machine, so Qt's sources cannot be fetched" >&2
    exit 1
fi
apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/parts"
             -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache")
if [[ $(id -u) -eq 0 ]]; then
    # apt hands downloads to its own user, who may not enter root's cache folder.
    apt_options+=(-o APT::Sandbox::User=root)
fi
echo "Fetching the sources of qt6-base $qt_version and qt6-serialport $serialport_version"
apt-get "${apt_options[@]}" update -qq
(cd "$work" && apt-get "${apt_options[@]}" source -qq "qt6-base=$qt_version" \
     "qt6-serialport=$serialport_version" >/dev/null)
qtbase_src=$(find "$work" -maxdepth 1 -type d -name 'qt6-base-*' | head -1)
serialport_src=$(find "$work" -maxdepth 1 -type d -name 'qt6-serialport-*' | head -1)
[[ -d $qtbase_src && -d $serialport_src ]] || { echo "apt-get source unpacked nothing" >&2; exit 1; }

build() { nice -n 10 cmake --build "$1" --parallel "$jobs"; }

# --- qtbase -----------------------------------------------------------------------------------
echo "Building qtbase for Windows ($jobs jobs; a quarter of an hour on two cores)"
mkdir -p "$work/qtbase"
start=$SECONDS
(cd "$work/qtbase" && "$qtbase_src/configure" -prefix "$prefix" "${configure[@]}" -- -G Ninja \
     -DCMAKE_TOOLCHAIN_FILE="$prefix/mingw-w64-x86_64.cmake" \
     -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >configure.log 2>&1) ||
    { tail -40 "$work/qtbase/configure.log" >&2; exit 1; }
build "$work/qtbase" >"$work/qtbase/build.log" 2>&1 || { tail -40 "$work/qtbase/build.log" >&2; exit 1; }
cmake --install "$work/qtbase" >/dev/null
echo "qtbase: $((SECONDS - start)) s"

# --- qtserialport and GoogleTest, against that Qt ----------------------------------------------
cross=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix"
       -DCMAKE_TOOLCHAIN_FILE="$prefix/mingw-w64-x86_64.cmake")
cmake -S "$serialport_src" -B "$work/qtserialport" "${cross[@]}" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_FIND_ROOT_PATH="$prefix" -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >"$work/qtserialport.log" 2>&1 ||
    { tail -40 "$work/qtserialport.log" >&2; exit 1; }
build "$work/qtserialport" >>"$work/qtserialport.log" 2>&1 || { tail -40 "$work/qtserialport.log" >&2; exit 1; }
cmake --install "$work/qtserialport" >/dev/null

cmake -S /usr/src/googletest -B "$work/googletest" "${cross[@]}" >"$work/googletest.log" 2>&1 ||
    { tail -40 "$work/googletest.log" >&2; exit 1; }
build "$work/googletest" >>"$work/googletest.log" 2>&1 || { tail -40 "$work/googletest.log" >&2; exit 1; }
cmake --install "$work/googletest" >/dev/null

rm -rf "$work"
touch "$prefix/.complete"
echo "Qt for Windows: $(du -sh "$prefix" | cut -f1) in"
echo "$prefix"
