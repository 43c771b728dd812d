#!/usr/bin/env bash
# Builds Kestavon and runs every test: once as released, once under AddressSanitizer and
# UndefinedBehaviorSanitizer; the tests over pseudo-terminals once more with the serial port
# through QSerialPort; then every fuzz target (clang) over its seeds and a short
# fixed run of mutations; last, Kestavon built for Windows, with its tests, its installer and
# its programs against simulated boards under Wine (scripts/check-windows.sh).
#
# Each part writes its whole output to build/logs/<part>.log and prints one line here: how
# many tests passed and failed, and which failed (with their output) or were skipped (with
# why). The last line is the verdict over all parts; the exit code is 0 only if all passed.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh || exit 1
# As many build jobs as the machine has cores (check-windows.sh and build-windows.sh read it too).
export KESTAVON_JOBS="${KESTAVON_JOBS:-$(nproc)}"
logs=build/logs
mkdir -p "$logs"

ctest_part() {
    cmake --preset "$1" && cmake --build --preset "$1" -j "$KESTAVON_JOBS" &&
        ctest --preset "$1" --output-on-failure
}

# The tests a part skipped, each with the reason the test gave (from ctest's record of the
# test's output).
skipped() {
    local record
    for record in "$@"; do
        [ -f "$record" ] || continue
        awk '/^[0-9]+\/[0-9]+ Test: / { name = $3 }
             /: Skipped$/ { getline why; print "    skipped: " name ": " why }' "$record"
    done
}

passed_all=0 failed_all=0 verdict=0 lines=()
part() { # part NAME COMMAND...: runs the command, its output to the part's log
    local name=$1 log="$logs/$1.log" start=$SECONDS rc status passed=0 failed=0 total
    shift
    printf '%-12s ' "$name"
    "$@" > "$log" 2>&1
    rc=$?
    # Every ctest summary in the log ("98% tests passed, 1 tests failed out of 50").
    while read -r failed_here total; do
        failed=$((failed + failed_here))
        passed=$((passed + total - failed_here))
    done < <(sed -nE 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1 \2/p' "$log")
    status="$passed passed, $failed failed ($((SECONDS - start)) s)"
    if [ "$rc" -eq 0 ]; then
        status="ok      $status"
    else
        verdict=1 status="FAILED  $status, see $log"
    fi
    echo "$status"
    lines+=("$(printf '%-12s %s' "$name" "$status")")
    passed_all=$((passed_all + passed)) failed_all=$((failed_all + failed))
    if [ "$rc" -ne 0 ]; then
        # What failed: ctest's list of failed tests, or (a build that broke) the log's end.
        if grep -q '^The following tests FAILED:' "$log"; then
            sed -n '/^The following tests FAILED:/,/^Errors while running/p' "$log" | sed 's/^/    /'
        else
            tail -n 25 "$log" | sed 's/^/    /'
        fi
    fi
}

for preset in release sanitize qserialport fuzz; do
    part "$preset" ctest_part "$preset"
    skipped "build/$preset/Testing/Temporary/LastTest.log"
done
part windows scripts/check-windows.sh
skipped build/windows/Testing/Temporary/LastTest.log build/wine/Testing/Temporary/LastTest.log

echo
printf '%s\n' "${lines[@]}"
if [ "$verdict" -eq 0 ]; then
    echo "All passed: $passed_all passed, $failed_all failed."
else
    echo "FAILED: $passed_all passed, $failed_all failed."
fi
exit "$verdict"
