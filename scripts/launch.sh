#!/usr/bin/env bash
# One TPC-C system over several driver hosts: cuts the warehouses into one
# slice per host, starts one derozev per host with the same --start-at, waits
# for all of them, copies their results back, merges them and writes one page
# with the system's figures, a row per driver and each driver's line over
# time (docs/several-hosts.md).
#
#   scripts/launch.sh --database=DB --warehouses=W --hosts=H1,H2,... --out=DIR
#                     [--start-delay=S] [--prefix='WORDS'] [--ssh='WORDS']
#                     [--derozev=PROGRAM] [--report=TOOL] [--metrics-port=P]
#                     [-- DRIVER SETTINGS...]
#   scripts/launch.sh --databases=DB1,DB2,... --warehouses=W --hosts=H[,...] --out=DIR ...
#
#   --database=DB      the database as every driver names it (-D), e.g.
#                      dbhost/3050:/srv/tpcc/tpcc.fdb
#   --databases=LIST   instead of --database: several finished databases side
#                      by side, comma-separated, one driver each, every one
#                      driving all W warehouses of its own database with its
#                      own audit: N independent TPC-C systems started at one
#                      time, never one database's tpmC (the page and
#                      systems.json say so); --hosts names one host for all
#                      of them or one per database
#   --warehouses=W     the warehouses of the database (-W); host i of N drives
#                      the slice from (i-1)*W/N+1 to i*W/N (--home-warehouses);
#                      with --databases, the warehouses of each database
#   --hosts=LIST       the driver hosts, comma-separated; "local" is this machine
#   --out=DIR          a folder that does not exist yet: each driver's log and
#                      result (driver-N.log, driver-N.json), launch.json (what
#                      ran and how it ended), system.json (the merged result),
#                      system.html (the page)
#   --start-delay=S    seconds from the end of the audit's reading to the shared
#                      start (15), at least 2: time enough for every host to
#                      check its database, attach and prepare its terminals
#   --prefix='WORDS'   run each driver as WORDS followed by its command, {} in
#                      WORDS standing for the host (e.g. 'ip netns exec {}');
#                      the words are split on blanks and never go through a shell
#   --ssh='WORDS'      the ssh command for real hosts (ssh -o BatchMode=yes)
#   --derozev=PROGRAM  the driver on the hosts (derozev, from the kit's package;
#                      this checkout's build/bin/derozev for local and --prefix)
#   --report=TOOL      the report tool here (this checkout's report/derozev-report)
#   --metrics-port=P   driver N serves its figures on port P+N-1 (--metrics; on
#                      127.0.0.1 for local, on every interface elsewhere), and
#                      prometheus.yml beside launch.json is a scrape
#                      configuration for them, written before the start
#   after --            the run's settings, handed to every driver as they are
#                      (-R, -r, -i, -T, --standard, --run-ms, ...); -W, -D,
#                      --home-warehouses, --start-at, --result and --metrics
#                      are the launcher's own and refused there; a side file
#                      (--transaction-log=NAME, --delivery-file=NAME) is one
#                      per driver, driver-N.NAME in --out (the name without
#                      its folders), and a standard run's delivery file is
#                      driver-N.delivery.jsonl unless named
#
# Real hosts are reached with ssh: every word of the remote command is quoted
# for the remote shell, and the credentials (ISC_USER, ISC_PASSWORD) travel
# on ssh's standard input, never on a command line. With --prefix the drivers
# run on this machine (the prefix may move them into a network namespace) and
# inherit the environment.
#
# Exit status: the worst (highest) of the drivers' statuses, 1 when every
# driver ended with 0 but the system did not pass (a result missing or a
# merge refused), 2 for wrong usage. The page's system verdict fails, naming
# the driver, when a driver failed, ended early or left no result.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
kit=$(dirname "$here")

Usage() {
  sed -n '/^#   scripts\/launch.sh/,/^#   --report/p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

Fail() {
  echo "launch.sh: $*" >&2
  exit 2
}

# Quote WORD: the word as one word of a POSIX shell, single-quoted.
Quote() {
  local word=${1//\'/\'\\\'\'}
  printf "'%s'" "$word"
}

database= databases= warehouses= hosts= out= delay=15 prefix= derozev= report= metrics_port=
ssh_words='ssh -o BatchMode=yes'
settings=()
while [ $# -gt 0 ]; do
  case "$1" in
    --database=*) database=${1#*=} ;;
    --databases=*) databases=${1#*=} ;;
    --warehouses=*) warehouses=${1#*=} ;;
    --hosts=*) hosts=${1#*=} ;;
    --out=*) out=${1#*=} ;;
    --start-delay=*) delay=${1#*=} ;;
    --prefix=*) prefix=${1#*=} ;;
    --ssh=*) ssh_words=${1#*=} ;;
    --derozev=*) derozev=${1#*=} ;;
    --report=*) report=${1#*=} ;;
    --metrics-port=*) metrics_port=${1#*=} ;;
    --) shift; settings=("$@"); break ;;
    -h|--help) Usage ;;
    *) echo "launch.sh: unknown argument: $1" >&2; Usage ;;
  esac
  shift
done
[ -z "$database" ] || [ -z "$databases" ] || Fail "--database and --databases exclude each other"
[ -n "$database$databases" ] && [ -n "$warehouses" ] && [ -n "$hosts" ] && [ -n "$out" ] || Usage
[[ "$warehouses" =~ ^[1-9][0-9]{0,4}$ ]] || Fail "--warehouses must be a number of warehouses"
[[ "$delay" =~ ^[0-9]{1,5}$ ]] || Fail "--start-delay must be a whole number of seconds"
# A driver checks its database and reads the engine before it takes the
# start; a start sooner than that would be found past.
[ "$delay" -ge 2 ] || Fail "--start-delay must be at least 2 seconds: every driver checks its database before the start"
standard=0
for setting in "${settings[@]}"; do
  case "$setting" in
    -W*|/W*|-D*|/D*|--home-warehouses=*|--start-at=*|--result=*|--metrics=*)
      Fail "$setting: the launcher sets it for every driver" ;;
    --transaction-log=-|--delivery-file=-) ;;
    --transaction-log=*|--delivery-file=*)
      name=${setting#*=}
      [ -n "${name##*/}" ] || Fail "$setting: a side file needs a file name" ;;
    --standard) standard=1 ;;
  esac
done

# DriverSettings N FOLDER: the settings of driver N, whose files go to
# FOLDER, into driver_settings; the names of its side files into side_files.
# Drivers that shared one side file would empty and interleave it.
DriverSettings() {
  local setting name delivery=0
  driver_settings=() side_files=()
  for setting in "${settings[@]}"; do
    case "$setting" in
      --transaction-log=-|--delivery-file=-) driver_settings+=("$setting") ;;
      --transaction-log=*|--delivery-file=*)
        name=${setting#*=}
        name=driver-$1.${name##*/}
        driver_settings+=("${setting%%=*}=$2/$name")
        side_files+=("$name")
        [[ "$setting" != --delivery-file=* ]] || delivery=1 ;;
      *) driver_settings+=("$setting") ;;
    esac
  done
  if [ "$standard" = 1 ] && [ "$delivery" = 0 ]; then
    driver_settings+=("--delivery-file=$2/driver-$1.delivery.jsonl")
    side_files+=("driver-$1.delivery.jsonl")
  fi
}
IFS=, read -r -a host_list <<< "$hosts"
count=${#host_list[@]}
for host in "${host_list[@]}"; do
  [[ "$host" =~ ^[A-Za-z0-9][A-Za-z0-9._@-]*$ ]] || Fail "--hosts: '$host' is not a host name"
done
# Several databases: one driver each, on its own host or all on the one host.
db_list=()
if [ -n "$databases" ]; then
  IFS=, read -r -a db_list <<< "$databases"
  for db in "${db_list[@]}"; do [ -n "$db" ] || Fail "--databases: an empty name"; done
  if [ "$count" -eq 1 ]; then
    for ((i = 1; i < ${#db_list[@]}; i++)); do host_list+=("${host_list[0]}"); done
    count=${#host_list[@]}
  fi
  [ "$count" -eq ${#db_list[@]} ] ||
    Fail "--hosts names $count hosts for ${#db_list[@]} databases: one, or one per database"
  database=$databases
else
  [ "$count" -le "$warehouses" ] || Fail "$count hosts need at least $count warehouses"
fi
if [ -n "$metrics_port" ]; then
  [[ "$metrics_port" =~ ^[1-9][0-9]{0,4}$ ]] && [ $((metrics_port + count - 1)) -le 65535 ] ||
    Fail "--metrics-port must leave a port of 1-65535 for each of the $count drivers"
fi
read -r -a prefix_words <<< "$prefix"
read -r -a ssh_command <<< "$ssh_words"
if [ -z "$derozev" ]; then
  derozev=derozev
  if [ -n "$prefix" ] || [[ ",$hosts," =~ ^(,local)+,$ ]]; then
    [ ! -x "$kit/build/bin/derozev" ] || derozev=$kit/build/bin/derozev
  fi
fi
if [ -z "$report" ]; then
  report=$kit/report/derozev-report
  [ -x "$report" ] || report=derozev-report
fi
# A folder of its own: nothing of an earlier run is taken for this one's.
mkdir -- "$out" || Fail "--out: $out must be a folder that does not exist yet"
out=$(cd "$out" && pwd)

# OnHost HOST COMMAND...: becomes the command (exec) where host's drivers
# run, so that its process is the driver's own (or ssh's): call it in a
# subshell, $(...) or in the background. Over ssh every word is quoted for
# the remote shell and the credentials come first, on standard input.
OnHost() {
  local host=$1 words=() word line=
  shift
  if [ -n "$prefix" ]; then
    for word in "${prefix_words[@]}"; do words+=("${word//\{\}/$host}"); done
    exec "${words[@]}" "$@" </dev/null
  elif [ "$host" = local ]; then
    exec "$@" </dev/null
  fi
  for word in "$@"; do line+=" $(Quote "$word")"; done
  exec "${ssh_command[@]}" "$host" \
    "IFS= read -r ISC_USER && IFS= read -r ISC_PASSWORD && export ISC_USER ISC_PASSWORD && exec$line" \
    <<< "${ISC_USER:-}"$'\n'"${ISC_PASSWORD:-}"
}

# The folder a host's driver writes its result into: the output folder
# where it shares this machine's files, a new folder of its own elsewhere.
ResultFolder() {
  if [ -n "$prefix" ] || [ "$1" = local ]; then echo "$out"; else (OnHost "$1" mktemp -d); fi
}

# Fetch HOST REMOTE LOCAL: copies a file a driver wrote back; false when
# there is none.
Fetch() {
  if [ -n "$prefix" ] || [ "$1" = local ]; then [ -f "$3" ]; return; fi
  (OnHost "$1" cat "$2") > "$3" 2>/dev/null || { rm -f "$3"; return 1; }
}


# The system audit reads the whole database before and after the run through
# the driver's reading mode, on the first host.
audit_note= audit_verdict="not made"
if [ ${#db_list[@]} -gt 0 ]; then
  # Each driver drives every warehouse of its own database and audits it.
  audit_note="several databases: each audited by its own driver"
  audit_verdict="not available"
elif (OnHost "${host_list[0]}" "$derozev" --help) 2>/dev/null | grep -q -- '--audit-read' &&
   "$report" system-audit --help >/dev/null 2>&1; then
  audit_folder=$(ResultFolder "${host_list[0]}")
  if ! (OnHost "${host_list[0]}" "$derozev" "-W$warehouses" "-D$database" \
      "--audit-read=$audit_folder/audit-before.json") > "$out/audit-before.log" 2>&1; then
    audit_note="the reading before the run failed (audit-before.log)"
  fi
else
  audit_note="system audit not available"
  audit_verdict="not available"
  echo "System audit not available: this driver has no --audit-read, or the report tool no system-audit"
fi

# The start counts from here, after the reading before the run, which takes
# its time on a large database; rounded up to the second, never down.
start=$(date -u -d "@$(( ($(date +%s%3N) + delay * 1000 + 999) / 1000 ))" +%Y-%m-%dT%H:%M:%SZ)
echo "Launching $count drivers on $warehouses warehouses, start at $start"

# MetricsTarget HOST N: where Prometheus reaches driver N on HOST.
MetricsTarget() {
  local host=$1
  [ "$host" != local ] || [ -n "$prefix" ] || host=127.0.0.1
  echo "${host#*@}:$((metrics_port + $2 - 1))"
}

targets=()
if [ -n "$metrics_port" ]; then
  for ((i = 0; i < count; i++)); do targets+=("$(MetricsTarget "${host_list[i]}" $((i + 1)))"); done
  {
    echo "# Prometheus scrape configuration for the drivers of $out (scripts/launch.sh)."
    echo "# Each driver serves GET /metrics while its run goes on; with --prefix the"
    echo "# targets name the hosts as given, which may need their addresses instead."
    echo "scrape_configs:"
    echo "  - job_name: derozev"
    echo "    scrape_interval: 5s"
    echo "    static_configs:"
    for ((i = 0; i < count; i++)); do
      first=$(( i * warehouses / count + 1 ))
      last=$(( (i + 1) * warehouses / count ))
      echo "      - targets: ['${targets[i]}']"
      echo "        labels: {driver: '$((i + 1))', home_warehouses: '$first-$last'}"
    done
  } > "$out/prometheus.yml"
  echo "Scrape configuration: $out/prometheus.yml"
fi

pids=() folders=() slices=()
for ((i = 0; i < count; i++)); do
  host=${host_list[i]}
  n=$((i + 1))
  folder=$(ResultFolder "$host")
  folders+=("$folder")
  result=$folder/driver-$n.json
  [ "$folder" = "$out" ] || result=$folder/result.json
  DriverSettings "$n" "$folder"
  metrics=()
  if [ -n "$metrics_port" ]; then
    bind=0.0.0.0
    [ "$host" != local ] || [ -n "$prefix" ] || bind=127.0.0.1
    metrics=("--metrics=$bind:$((metrics_port + i))")
  fi
  if [ ${#db_list[@]} -gt 0 ]; then
    slices+=("1-$warehouses")
    OnHost "$host" "$derozev" "-W$warehouses" "-D${db_list[i]}" \
      "--start-at=$start" "--result=$result" "${metrics[@]}" "${driver_settings[@]}" \
      > "$out/driver-$n.log" 2>&1 &
    echo "Driver $n on $host: database ${db_list[i]}, warehouses 1-$warehouses, log $out/driver-$n.log"
  else
    first=$(( i * warehouses / count + 1 ))
    last=$(( (i + 1) * warehouses / count ))
    slices+=("$first-$last")
    OnHost "$host" "$derozev" "-W$warehouses" "-D$database" "--home-warehouses=$first-$last" \
      "--start-at=$start" "--result=$result" "${metrics[@]}" "${driver_settings[@]}" \
      > "$out/driver-$n.log" 2>&1 &
    echo "Driver $n on $host: warehouses $first-$last, log $out/driver-$n.log"
  fi
  pids+=($!)
  echo "$!" > "$out/driver-$n.pid"
done

# A stop of the launcher is handed to every driver: each ends its run as a
# signal ends it, with its report and result.
trap 'kill -TERM "${pids[@]}" 2>/dev/null || true' INT TERM
statuses=() worst=0
for ((i = 0; i < count; i++)); do
  while :; do
    status=0
    wait "${pids[i]}" || status=$?
    # A wait cut short by the trap: the driver still runs.
    [ "$status" -gt 128 ] && kill -0 "${pids[i]}" 2>/dev/null || break
  done
  statuses+=("$status")
  [ "$status" -le "$worst" ] || worst=$status
  rm -f "$out/driver-$((i + 1)).pid"
done

results=() present=()
for ((i = 0; i < count; i++)); do
  n=$((i + 1))
  host=${host_list[i]}
  remote=${folders[i]}/result.json
  [ "${folders[i]}" != "$out" ] || remote=$out/driver-$n.json
  if Fetch "$host" "$remote" "$out/driver-$n.json"; then
    results+=("driver-$n.json")
    present+=("$out/driver-$n.json")
  else
    results+=("")
  fi
  DriverSettings "$n" "${folders[i]}"
  for name in "${side_files[@]}"; do
    Fetch "$host" "${folders[i]}/$name" "$out/$name" || echo "Driver $n on $host left no $name"
  done
  [ "${folders[i]}" = "$out" ] || (OnHost "$host" rm -rf -- "${folders[i]}") || true
  echo "Driver $n on $host ended with status ${statuses[i]}${results[i]:+, result ${results[i]}}"
done

audit_files=()
if [ -z "$audit_note" ]; then
  if (OnHost "${host_list[0]}" "$derozev" "-W$warehouses" "-D$database" \
      "--audit-read=$audit_folder/audit-after.json") > "$out/audit-after.log" 2>&1 &&
     Fetch "${host_list[0]}" "$audit_folder/audit-before.json" "$out/audit-before.json" &&
     Fetch "${host_list[0]}" "$audit_folder/audit-after.json" "$out/audit-after.json"; then
    audit_files=("$out/audit-before.json" "$out/audit-after.json")
  else
    audit_note="the reading after the run failed (audit-after.log)"
  fi
  [ "$audit_folder" = "$out" ] || (OnHost "${host_list[0]}" rm -rf -- "$audit_folder") || true
fi

if [ -z "$audit_note" ]; then
  if [ ${#present[@]} -eq 0 ]; then
    audit_note="no driver left a result to audit"
  else
    "$report" system-audit "${audit_files[@]}" "${present[@]}" > "$out/system-audit.txt" 2>&1 || true
    cat "$out/system-audit.txt"
    audit_verdict=$(sed -n 's/^System audit verdict: \([a-z ]*\).*/\1/p' "$out/system-audit.txt" | tail -1)
    if [ -z "$audit_verdict" ]; then
      audit_verdict="not made"
      audit_note="the report tool gave no verdict (system-audit.txt)"
    fi
  fi
fi

# What ran and how it ended, for the report tool (schema/derozev-launch.schema.json).
python3 - "$out/launch.json" "$database" "$warehouses" "$start" "$audit_verdict" "$audit_note" \
  "${#db_list[@]}" "$count" "${host_list[@]}" "${slices[@]}" "${statuses[@]}" "${results[@]}" \
  "${#targets[@]}" "${targets[@]}" -- "${settings[@]}" <<'EOF'
import json, sys
path, database, warehouses, start, audit_verdict, audit_note, several, count = sys.argv[1:9]
count = int(count)
rest = sys.argv[9:]
hosts, slices, statuses, results = (rest[k * count:(k + 1) * count] for k in range(4))
rest = rest[4 * count:]
targets = rest[1:1 + int(rest[0])]
settings = rest[2 + int(rest[0]):]
drivers = []
for i in range(count):
    first, last = (int(x) for x in slices[i].split("-"))
    drivers.append({"index": i + 1, "host": hosts[i], "home_warehouses": [[first, last]],
                    "exit_status": int(statuses[i]), "log": f"driver-{i + 1}.log",
                    "result": results[i] or None})
    if targets:
        drivers[-1]["metrics"] = targets[i]
doc = {"format": "derozev-launch", "format_version": 1, "database": database,
       "warehouses": int(warehouses), "start_at": start, "settings": settings,
       "drivers": drivers, "audit": {"verdict": audit_verdict, "note": audit_note}}
if int(several):
    # One database per driver: independent systems, not slices of one.
    doc["independent_systems"] = True
    for d, name in zip(drivers, database.split(",")):
        d["database"] = name
with open(path, "w", encoding="utf-8") as f:
    json.dump(doc, f, indent=1)
    f.write("\n")
EOF

system_status=0
if [ ${#db_list[@]} -gt 0 ]; then
  # Independent systems are never merged into one run's result.
  [ ${#present[@]} -gt 0 ] || system_status=1
  "$report" system "$out/launch.json" -o "$out/system.html" --json="$out/systems.json" ||
    system_status=1
else
  if [ ${#present[@]} -gt 0 ]; then
    "$report" merge --force "${present[@]}" -o "$out/system.json" 2> "$out/merge.log" ||
      system_status=1
  else
    system_status=1
  fi
  "$report" system "$out/launch.json" -o "$out/system.html" || system_status=1
fi
echo "Page: $out/system.html"
if [ "$worst" -eq 0 ] && [ "$system_status" -ne 0 ]; then worst=1; fi
exit "$worst"
