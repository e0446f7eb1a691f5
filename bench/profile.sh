#!/usr/bin/env bash
# Where the driver's time goes beside the bound: derozev and bench/BoundClient
# with N terminals (attachments), each on a warehouse of its own, on fresh
# copies of bench/bound.sh's loaded database, one after the other, TRIALS
# times. perf samples each process during the measured window only (after
# WARMUP, for SECONDS_RUN) and the script prints, per program, New-Orders per
# minute and the CPU microseconds per New-Order by part:
#   engine   libEngine12 (the embedded engine)
#   kernel   system calls and page cache
#   client   libfbclient (the client library's call layer)
#   fenv     the floating-point environment that the client library saves
#            and restores around every call (libm fegetenv/fesetenv)
#   libc     the C library (memory copies, locks)
#   program  the program itself, its thread-local lookups (ld.so) and vdso
#   total    all of it, and cores: the mean number of busy cores.
# Off-CPU time (waits for locks and the disk) shows as fewer busy cores.
#
#   bench/profile.sh [N] [W]      N terminals (default 1) of W warehouses (default 8)
#
# Environment: BUILD_DIR, BENCH_DIR, WARMUP (default 5), SECONDS_RUN
# (default 15), TRIALS (default 2), WRITES (async, default, or sync), CPUS
# (taskset list), GCPOLICY (default cooperative), DEROZEV (another derozev
# binary to profile beside the built one, e.g. a patched copy).
# Needs perf (apt-get install linux-perf).
# ENGINE_SETTINGS: more engine settings for the private engine root,
# `Setting = value` lines as in a firebird.conf fragment (a GCPolicy line
# there takes the place of the script's own).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
n=${1:-1}
warehouses=${2:-8}
for value in "$n" "$warehouses" "${WARMUP:-5}" "${SECONDS_RUN:-15}" "${TRIALS:-2}"; do
  [[ "$value" =~ ^[0-9]+$ ]] || { echo "$0: not a number: $value" >&2; exit 2; }
done
if [ "$n" -lt 1 ] || [ "$n" -gt "$warehouses" ]; then
  echo "usage: $0 [N] [W]   (1 <= N <= W)" >&2
  exit 2
fi
warmup=${WARMUP:-5}
seconds=${SECONDS_RUN:-15}
trials=${TRIALS:-2}
writes=${WRITES:-async}
case "$writes" in async | sync) ;; *) echo "$0: WRITES: async or sync" >&2; exit 2 ;; esac
command -v perf >/dev/null || { echo "$0: perf is missing (apt-get install linux-perf)" >&2; exit 2; }
pin=()
if [ -n "${CPUS:-}" ]; then pin=(taskset -c "$CPUS"); fi

build=$(cd "${BUILD_DIR:-$root/build}" && pwd)
bench=${BENCH_DIR:-$build/bench-bound}
loaded=$bench/loaded-$warehouses.fdb
client=$build/bin/BoundClient
programs=("$build/bin/derozev")
if [ -n "${DEROZEV:-}" ]; then programs+=("$DEROZEV"); fi
programs+=("$client")
for program in "${programs[@]}"; do
  [ -x "$program" ] || { echo "$0: $program is missing: build it first" >&2; exit 2; }
done
[ -f "$loaded" ] || { echo "$0: $loaded is missing: run bench/bound.sh $warehouses first" >&2; exit 2; }

mkdir -p "$bench/lock"
export FIREBIRD_LOCK=$bench/lock
source "$root/scripts/engine-settings.sh"
KitSettingLines "${ENGINE_SETTINGS:-}" "profile.sh: ENGINE_SETTINGS" || exit 2
# The engine takes the first line of a setting: those given come first.
"$root/scripts/engine-root.sh" "$bench/engine-root" "${kit_settings[@]}" "GCPolicy = ${GCPOLICY:-cooperative}"
export FIREBIRD=$bench/engine-root
db=$bench/profile.fdb
data=$bench/profile.perf
trap 'rm -f "$db" "$data" "$data.old"' EXIT

# Nanoseconds sampled per part, as "engine kernel client fenv libc program".
Parts() {
  perf report -i "$data" --stdio --no-children --sort dso,sym -g none -q -F period,dso,sym 2>/dev/null |
    awk '$1 ~ /^[0-9]+$/ {
      dso = $2; sym = $NF
      if (dso == "libEngine12.so") e += $1
      else if (dso == "[kernel.kallsyms]") k += $1
      else if (dso ~ /^libfbclient/) c += $1
      else if (dso == "libm.so.6" && sym ~ /fe[gs]etenv/) f += $1
      else if (dso == "libc.so.6") l += $1
      else p += $1
    } END { printf "%.0f %.0f %.0f %.0f %.0f %.0f\n", e, k, c, f, l, p }'
}

printf "%-28s %5s %10s %9s %9s %9s %9s %9s %9s %9s %6s\n" program trial tpmC engine kernel \
  client fenv libc program total cores
for ((trial = 1; trial <= trials; trial++)); do
  for program in "${programs[@]}"; do
    rm -f "$db"
    cp "$loaded" "$db"
    gfix -write "$writes" "$db"
    out=$bench/profile.out
    if [ "$program" = "$client" ]; then
      "${pin[@]}" "$program" "--database=$db" "--warehouses=$warehouses" "--attachments=$n" \
        "--warmup=$warmup" "--seconds=$seconds" >"$out" 2>&1 &
    else
      "${pin[@]}" "$program" "-W$warehouses" "-T$n" "-R$(((warmup + seconds + 59) / 60 + 1))" \
        -r0 -i1 "-D$db" >"$out" 2>&1 &
    fi
    pid=$!
    sleep "$warmup"
    perf record -q -e cpu-clock -F 999 -p "$pid" -o "$data" -- sleep "$seconds" 2>/dev/null
    if [ "$program" = "$client" ]; then
      wait "$pid" || true
      tpmc=$(sed -n 's/.* tpmC=\([^ ]*\).*/\1/p' "$out")
    else
      kill -KILL "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
      tpmc=$(awk -v from="$warmup" -v to="$((warmup + seconds))" '
        /^Measurement point/ {
          t = $6; sub(",", "", t); t += 0
          if (t > from + 0.5 && t <= to + 0.5) { sum += $9; points++ }
        } END { printf "%.1f", points ? sum / points : 0 }' "$out")
    fi
    read -r e k c f l p < <(Parts)
    awk -v name="${program#"$root"/}" -v t="$trial" -v tpmc="$tpmc" -v s="$seconds" \
      -v e="$e" -v k="$k" -v c="$c" -v f="$f" -v l="$l" -v p="$p" 'BEGIN {
        orders = tpmc * s / 60
        u = orders > 0 ? 1e-3 / orders : 0
        printf "%-28s %5d %10.1f %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f %6.2f\n", name, t, tpmc,
          e * u, k * u, c * u, f * u, l * u, p * u, (e + k + c + f + l + p) * u,
          (e + k + c + f + l + p) / 1e9 / s
      }'
  done
done
