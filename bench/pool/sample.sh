#!/usr/bin/env bash
# Samples the memory and CPU of running processes, for the measurements of
# docs/pooled-terminals.md: every STEP seconds (default 10) one line per
# process, until every process has ended.
#
#   bench/pool/sample.sh [--step=S] NAME=PID...  > samples.tsv
#
# Columns: seconds since the start, NAME, VmRSS and VmHWM (peak) in KiB,
# threads, and the CPU the process has used so far (user + system, seconds).
set -uo pipefail
step=10
case "${1:-}" in --step=*) step=${1#--step=}; shift ;; esac
[ $# -ge 1 ] || { echo "usage: $0 [--step=S] NAME=PID..." >&2; exit 2; }
ticks=$(getconf CLK_TCK)
start=$(date +%s)
printf 'seconds\tname\trss_kib\thwm_kib\tthreads\tcpu_s\n'
while :; do
  alive=0
  now=$(( $(date +%s) - start ))
  for pair in "$@"; do
    name=${pair%%=*} pid=${pair#*=}
    [ -r "/proc/$pid/status" ] || continue
    alive=1
    read -r rss hwm threads < <(awk '/^VmRSS/{r=$2} /^VmHWM/{h=$2} /^Threads/{t=$2} END{print r, h, t}' "/proc/$pid/status")
    # Fields 14 and 15 of stat, counted after the command's closing parenthesis.
    cpu=$(sed 's/.*) //' "/proc/$pid/stat" | awk -v t="$ticks" '{printf "%.1f", ($12 + $13) / t}')
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$now" "$name" "$rss" "$hwm" "$threads" "$cpu"
  done
  [ "$alive" = 1 ] || break
  sleep "$step"
done
