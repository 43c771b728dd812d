#!/usr/bin/env bash
# A fuzzing campaign: every target (or the ones named) runs until it has taken `GOAL` inputs
# in all, one segment per core (`SLOTS` sets how many) at the lowest priority, so the machine
# stays usable. With `SLICE=<seconds>` the targets take turns: each runs that long, then goes
# to the back of the queue, so every target is searched early on (a new target finds most of what it will find in
# its first hours). A slot that finds the queue empty while a target runs in another slot
# helps with that target, in turns of `HELP` seconds (default 600), so no core stays idle
# while the last targets run; once a target's segments together reach the goal, the others
# are stopped with their counts kept.
#
#   fuzz/campaign.sh start [target ...]   builds the fuzz preset, copies the targets into the
#                                         campaign folder and starts one slot per core
#   fuzz/campaign.sh stop                 ends the running segments; each one's count is kept
#   fuzz/campaign.sh status               inputs so far per target, findings
#
# The campaign folder (KESTAVON_CAMPAIGN, default build/fuzz/campaign) keeps a corpus per
# target, the runs table (runs.tsv: target, inputs, when, exit code), the queue and the logs,
# so a campaign stopped today goes on where it stopped. A segment that ends in a finding
# leaves the input in found/<target>/ and a line in findings.txt.
set -uo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
home="${KESTAVON_CAMPAIGN:-$repo/build/fuzz/campaign}"
goal="${GOAL:-100000000}"
slice="${SLICE:-0}" # 0: each target runs until it reaches the goal
help="${HELP:-600}"  # the length of a helping segment when no slice is set
slots="${SLOTS:-$(nproc)}" # how many segments run at once

# -max_len per target: room for everything the target checks (fuzz/README.md says why).
max_len() {
    case "$1" in
    reply_check) echo 64 ;;
    number_text | lock_file) echo 128 ;;
    record_commands) echo 256 ;;
    line_val | board_frames | ddc_echo | dvi_records | block_files) echo 512 ;;
    text_items) echo 4200 ;;
    *) echo 1024 ;;
    esac
}

total() {
    [ -f "$home/runs.tsv" ] || { echo 0; return; }
    awk -v t="$1" '$1 == t { s += $2 } END { print s + 0 }' "$home/runs.tsv"
}

# The running segments: of one target, or of all of them.
segments() {
    if [ $# -gt 0 ]; then pgrep -f "$home/bin/fuzz_$1 "; else pgrep -f "$home/bin/fuzz_"; fi
}

# The target a segment runs, by the program it was started as.
segment_target() {
    local program
    program=$(tr '\0' '\n' < "/proc/$1/cmdline" 2> /dev/null | head -n 1)
    # (for a moment after its start a segment is still `nice`, which names the program too)
    [[ $program == "$home/bin/fuzz_"* ]] && echo "${program#"$home/bin/fuzz_"}"
}

# The inputs a segment has taken so far: the last count its log (its standard output) shows,
# carried forward at its rate since the log was last written (libFuzzer writes a count at each
# power of two and when it finds something new, so late in a long segment the last count is
# far behind).
taken() {
    local log="/proc/$1/fd/1" since
    since=$(stat -L -c %Y "$log" 2> /dev/null) || { echo 0; return; }
    awk -v elapsed=$(($(date +%s) - since)) '
        /^#[0-9]/ { n = substr($1, 2); r = 0; for (i = 2; i < NF; i++) if ($i == "exec/s:") r = $(i + 1) }
        END { printf "%d\n", n + r * elapsed }' "$log" 2> /dev/null || echo 0
}

# The inputs a target's running segments have taken so far (not yet in the table).
running() {
    local pid sum=0
    for pid in $(segments "$1"); do sum=$((sum + $(taken "$pid"))); done
    echo "$sum"
}

# The inputs a target still needs, counting what its running segments have taken.
inputs_left() {
    echo $((goal - $(total "$1") - $(running "$1")))
}

# Of the targets that run in a slot, the one with most inputs left, if any is short of the goal.
help_target() {
    local pid t left best="" most=0
    for t in $(for pid in $(segments); do segment_target "$pid"; done | sort -u); do
        left=$(inputs_left "$t")
        [ "$left" -gt "$most" ] && most=$left best=$t
    done
    echo "$best"
}

# Every target the project has, by its source file.
all_targets() {
    for source in "$repo"/fuzz/fuzz_*.cpp; do
        name=$(basename "$source" .cpp)
        echo "${name#fuzz_}"
    done
}

# One slot: takes targets from the queue until it is empty or the campaign is stopped, then
# helps with the targets still running until they reach the goal.
slot() {
    cd "$home" || exit 1
    while [ ! -e stop ]; do
        target=$(flock queue.lock sh -c 'head -n 1 queue.txt; sed -i 1d queue.txt')
        seconds=$slice helping=""
        if [ -z "$target" ]; then
            target=$(help_target)
            if [ -z "$target" ]; then
                # None to help: look again while segments run, and end with the last. (The
                # wait comes first: another slot may still be starting its segment.)
                sleep 5
                [ -n "$(segments)" ] || break
                continue
            fi
            helping=yes
            [ "$slice" -gt 0 ] || seconds=$help
        fi
        left=$(inputs_left "$target")
        # A helper takes its share of what is left, so that its segment and the others'
        # reach the goal together.
        [ -z "$helping" ] || left=$((left / ($(segments "$target" | wc -l) + 1)))
        [ "$left" -gt 0 ] || continue
        mkdir -p "corpus/$target" "found/$target" logs
        log="logs/$target.$(date -u +%Y%m%d-%H%M%S).$BASHPID.log"
        # New inputs go to the campaign's corpus, the first folder named; the seeds are read.
        # The segments of one target share that folder, and each takes up what the others found.
        # No allocation stacks (a finding is reproduced with them from found/) and no
        # quarantine, which halves the speed of the targets that allocate most: a freed block
        # is handed out again at once, so a use after free shows only where it was not. The
        # fuzz tests of scripts/test.sh run every seed and their mutations with all checks.
        ASAN_OPTIONS=malloc_context_size=0:quarantine_size_mb=0 nice -n 19 "$home/bin/fuzz_$target" -runs="$left" \
            -max_total_time="$seconds" -max_len="$(max_len "$target")" -timeout=600 -rss_limit_mb=2048 \
            -print_final_stats=1 -artifact_prefix="found/$target/" \
            "corpus/$target" "$repo/fuzz/fuzz_$target" > "$log" 2>&1
        rc=$?
        ran=$(awk '/stat::number_of_executed_units/ { n = $NF } END { print n + 0 }' "$log")
        printf '%s\t%s\t%s\t%s\n' "$target" "$ran" "$(date -u +%FT%H:%M)" "$rc" >> runs.tsv
        if [ -e stop ]; then
            # Stopped from outside: the target goes on first next time (once, not per helper).
            [ -n "$helping" ] ||
                flock queue.lock sh -c "{ echo $target; cat queue.txt; } > queue.new && mv queue.new queue.txt"
            break
        fi
        if [ "$rc" -ne 0 ] && [ "$rc" -ne 72 ]; then
            # (72 is libFuzzer's exit code for SIGINT: another segment saw the goal reached)
            echo "$target: exit code $rc, see $log and found/$target/" >> findings.txt
        elif [ "$(inputs_left "$target")" -le 0 ]; then
            # With what the other segments have taken, the goal is reached: they end, counted.
            segments "$target" | xargs -r kill -INT 2> /dev/null
        elif [ -z "$helping" ] || [ "$rc" -eq 72 ]; then
            # Its slice is over, or another segment ended it a little early: it goes on later.
            flock queue.lock sh -c "grep -qx $target queue.txt || echo $target >> queue.txt"
        fi
    done
}

case "${1:-status}" in
start)
    shift
    # The slots inherit the lock and hold it until the last of them ends.
    mkdir -p "$home"
    exec 9> "$home/campaign.lock"
    if ! flock -n 9; then
        echo "a campaign runs in $home already (or is still ending): fuzz/campaign.sh stop ends it" >&2
        exit 1
    fi
    (cd "$repo" && cmake --preset fuzz > /dev/null && cmake --build --preset fuzz) || exit 1
    mkdir -p "$home/bin"
    rm -f "$home/stop"
    targets=("$@")
    [ ${#targets[@]} -gt 0 ] || mapfile -t targets < <(all_targets)
    queue=()
    for t in "${targets[@]}"; do
        # A running segment keeps its own copy; a rebuild does not change it under its feet.
        cp "$repo/build/fuzz/fuzz/fuzz_$t" "$home/bin/fuzz_$t.new" &&
            mv "$home/bin/fuzz_$t.new" "$home/bin/fuzz_$t" || exit 1
        [ "$(total "$t")" -lt "$goal" ] && queue+=("$t")
    done
    printf '%s\n' "${queue[@]}" > "$home/queue.txt"
    for _ in $(seq "$slots"); do
        slot > /dev/null 2>&1 < /dev/null &
        disown
    done
    echo "campaign started in $home: ${queue[*]}"
    ;;
stop)
    touch "$home/stop"
    segments | xargs -r kill -INT 2> /dev/null
    ;;
status)
    for t in $(all_targets); do
        printf '%-16s %'"'"'13d of %'"'"'d\n' "$t" "$(total "$t")" "$goal"
    done
    [ -s "$home/findings.txt" ] && cat "$home/findings.txt"
    # The running segments, with the inputs each has taken so far (not yet in the table).
    for pid in $(segments); do
        target=$(segment_target "$pid") && echo "running: $target, $(taken "$pid") inputs so far"
    done
    ;;
*)
    sed -n 2,14p "$0"
    exit 2
    ;;
esac
