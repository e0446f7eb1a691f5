#!/usr/bin/env bash
# What the --metrics endpoint costs a run: the same short run of the built
# derozev, unscraped (A) and with --metrics scraped every second (B),
# alternated A B A B ... on copies of one loaded database, so that the
# machine's load falls on both alike. Prints each pair's tpmC and the
# driver's processor time, the ratios B/A and their medians.
#
#   bench/metrics.sh BUILD_DIR DATABASE [PAIRS] [TERMINALS] [RUN_S] [PORT]
#
# DATABASE is a loaded one-warehouse database (build/testdata/normal.fdb);
# each run works on a fresh copy of it. PORT is the endpoint's (32700).
set -euo pipefail
build=$1
database=$2
pairs=${3:-5}
terminals=${4:-4}
run_s=${5:-20}
port=${6:-32700}
work=$(mktemp -d "${TMPDIR:-/tmp}/metrics-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
/usr/bin/python3 - "$build/bin/derozev" "$database" "$pairs" "$terminals" "$run_s" "$port" "$work" <<'PYEOF'
import json, os, shutil, statistics, subprocess, sys, threading, time, urllib.request
derozev, database, pairs, terminals, run_s, port, work = sys.argv[1:]
pairs, terminals, run_s = int(pairs), int(terminals), int(run_s)

def run(scraped):
    copy = os.path.join(work, "run.fdb")
    shutil.copyfile(database, copy)
    result = os.path.join(work, "result.json")
    command = [derozev, "-D" + copy, "-W1", f"-T{terminals}", f"--run-ms={run_s * 1000}",
               "--rampup-ms=2000", "--interval-ms=1000", "--engine-readings=off", "--result=" + result]
    if scraped:
        command.append(f"--metrics=127.0.0.1:{port}")
    started = os.times()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    scrapes = 0
    while scraped and process.poll() is None:
        time.sleep(1)
        try:
            with urllib.request.urlopen(f"http://127.0.0.1:{port}/metrics", timeout=2) as answer:
                answer.read()
                scrapes += 1
        except OSError:
            pass
    process.wait()
    ended = os.times()
    cpu = (ended.children_user - started.children_user) + (ended.children_system - started.children_system)
    with open(result) as f:
        tpmc = json.load(f)["measurement"]["tpmc"]
    return tpmc, cpu, scrapes

tpmc_ratios, cpu_ratios = [], []
print("pair  A tpmC     B tpmC     B/A    A cpu s  B cpu s  B/A    scrapes")
for pair in range(1, pairs + 1):
    a = run(False)
    b = run(True)
    tpmc_ratios.append(b[0] / a[0])
    cpu_ratios.append(b[1] / a[1])
    print(f"{pair:4}  {a[0]:9.1f}  {b[0]:9.1f}  {tpmc_ratios[-1]:.3f}  {a[1]:7.2f}  {b[1]:7.2f}  "
          f"{cpu_ratios[-1]:.3f}  {b[2]}")
print(f"median B/A: tpmC {statistics.median(tpmc_ratios):.3f}, processor time per run "
      f"{statistics.median(cpu_ratios):.3f}")
print(f"load average at the end: {open('/proc/loadavg').read().split()[:3]}")
PYEOF
