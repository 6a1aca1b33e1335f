#!/bin/bash
# Runs inside the terminal under test: cats each file, timed from just before the cat until the
# terminal has answered a cursor-position query sent after it (so all of it was parsed), and reads
# the CPU ticks (all threads) of the terminal's processes from /proc around that: the terminal's
# own, and for a remote shell also the local SSH client's when that is a process of its own. The
# CPU is read once the terminal has gone quiet (no tick for three looks 0.2 s apart), so work it
# left queued behind the answer (a paint, the recorder's compression on its pool) still counts.
# The first process's peak resident memory is reset before each cat and read after it (VmHWM, KiB),
# and its main thread's time on a core and waiting for one during the cat (schedstat, ns).
# Usage: run_corpora.sh <pid>[,<pid>...] <result file> <file>...
pids=${1//,/ } out=$2
shift 2
ticks() {
    local s p sum=0
    for p in $pids; do
        s=$(</proc/"$p"/stat)
        s=${s##*) }
        set -- $s
        sum=$((sum + ${12} + ${13}))
    done
    echo $sum
}
: > "$out.part"
first=${pids%% *}
# The main thread's nanoseconds on a core and runnable but waiting for one.
sched() {
    local s
    s=$(</proc/"$first"/task/"$first"/schedstat)
    set -- $s
    echo "$1 $2"
}
for f in "$@"; do
    echo 5 > /proc/"$first"/clear_refs 2>/dev/null || true
    c0=$(ticks)
    s0=$(sched)
    t0=$EPOCHREALTIME
    cat "$f"
    printf '\e[6n' > /dev/tty
    read -rs -d R -t 300 _ < /dev/tty
    t1=$EPOCHREALTIME
    s1=$(sched)
    c1=$(ticks) still=0
    for ((look = 0; look < 300 && still < 3; look++)); do
        read -rt 0.2 <> <(:) || true
        c=$(ticks)
        ((c == c1)) && still=$((still + 1)) || still=0
        c1=$c
    done
    hwm=$(awk '/^VmHWM:/ {print $2}' /proc/"$first"/status)
    printf '\e[0m\e[H\e[2J'
    echo "${f##*/} $t0 $t1 $c0 $c1 ${hwm:-0} $s0 $s1" >> "$out.part"
done
mv "$out.part" "$out"
