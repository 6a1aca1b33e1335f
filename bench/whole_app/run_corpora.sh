#!/bin/bash
# Runs inside the terminal under test: cats each file, timed from just before the cat until the
# terminal has answered a cursor-position query sent after it (so all of it was parsed), and reads
# the terminal process's CPU ticks (all its threads) from /proc around that.
# Usage: run_corpora.sh <terminal pid> <result file> <file>...
term=$1 out=$2
shift 2
ticks() {
    local s
    s=$(</proc/"$term"/stat)
    s=${s##*) }
    set -- $s
    echo $((${12} + ${13}))
}
: > "$out.part"
for f in "$@"; do
    c0=$(ticks)
    t0=$EPOCHREALTIME
    cat "$f"
    printf '\e[6n' > /dev/tty
    read -rs -d R -t 300 _ < /dev/tty
    t1=$EPOCHREALTIME
    c1=$(ticks)
    printf '\e[0m\e[H\e[2J'
    echo "${f##*/} $t0 $t1 $c0 $c1" >> "$out.part"
done
mv "$out.part" "$out"
