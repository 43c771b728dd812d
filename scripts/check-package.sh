#!/usr/bin/env bash
# Builds the Debian package in the build folder BUILD and checks it: the three programs, the
# desktop entry and its icon, a manual page for each program, the Qt runtime (not the
# development packages) as dependencies, and no lintian errors.
#   check-package.sh BUILD        exit 77 (skipped) where lintian is not installed
set -euo pipefail
build=$1
if ! command -v lintian >/dev/null; then
    echo "lintian is not installed (scripts/install-deps.sh installs it): skipped"
    exit 77
fi
rm -f "$build"/kestavon_*.deb
cmake --build "$build" --target package >/dev/null
debs=("$build"/kestavon_*.deb)
deb=${debs[0]}
[[ -f $deb ]] || { echo "no package was made"; exit 1; }

failed=0
contents=$(dpkg-deb -c "$deb")
for path in usr/bin/kestavon usr/bin/kestavon-cli usr/bin/zeko-sim \
            usr/share/applications/kestavon.desktop \
            usr/share/icons/hicolor/scalable/apps/kestavon.svg \
            usr/share/man/man1/kestavon.1.gz usr/share/man/man1/kestavon-cli.1.gz \
            usr/share/man/man1/zeko-sim.1.gz usr/share/doc/kestavon/copyright; do
    if ! grep -q " \./$path\$" <<<"$contents"; then
        echo "missing in the package: /$path"
        failed=1
    fi
done
depends=$(dpkg-deb -f "$deb" Depends)
# (Qt SerialPort only on Windows: on Linux the ports are ttys, and the ports listing reads
# the adapters from sysfs.)
for lib in libqt6core6 libqt6widgets6; do
    grep -q "$lib" <<<"$depends" || { echo "no dependency on $lib: $depends"; failed=1; }
done
if grep -q -- "-dev" <<<"$depends"; then
    echo "depends on a development package: $depends"
    failed=1
fi
# The manual page is the program's own help.
if ! zcat "$build"/packaging/kestavon-cli.1.gz | grep -q -- "remote\\\\-start"; then
    echo "the manual page of kestavon-cli does not hold its options"
    failed=1
fi

lintian_out=$(lintian "$deb" 2>&1 || true)
echo "$lintian_out"
if grep -q "^E: " <<<"$lintian_out"; then
    echo "lintian reports errors"
    failed=1
fi
exit $failed
