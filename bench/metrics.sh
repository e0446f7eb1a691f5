#!/usr/bin/env bash
# What the --metrics endpoint costs a run: the same short run of the built
# derozev, unscraped (A) and with --metrics scraped every second (B),
# alternated A B B A A B ... on copies of one loaded database, so that the
# machine's load falls on both alike and neither always runs first. Prints each pair's tpmC, the driver's
# processor time per thousand transactions (the endpoint's cost to the
# process, whatever the machine's load does to the rate), the ratios B/A and
# their medians, and the scrapes' own times.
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
    if os.path.exists(result):
        os.remove(result)
    started = os.times()
    log = open(os.path.join(work, "run.log"), "w")
    process = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT)
    scrapes = []
    while scraped and process.poll() is None:
        time.sleep(1)
        try:
            before = time.monotonic()
            with urllib.request.urlopen(f"http://127.0.0.1:{port}/metrics", timeout=2) as answer:
                answer.read()
                scrapes.append(time.monotonic() - before)
        except OSError:
            pass
    status = process.wait()
    log.close()
    ended = os.times()
    # A run that did not complete (a port taken, a refusal) measures nothing.
    if status != 0 or not os.path.exists(result):
        print(f"run {'B' if scraped else 'A'} ended with status {status}:", file=sys.stderr)
        sys.stderr.write(open(os.path.join(work, "run.log")).read()[-2000:])
        sys.exit(1)
    cpu = (ended.children_user - started.children_user) + (ended.children_system - started.children_system)
    with open(result) as f:
        doc = json.load(f)
    # Every transaction of the run, the ramp-up's included, against the
    # process's processor time.
    transactions = sum(sum(p["counts"].values()) for p in doc["points"])
    return doc["measurement"]["tpmc"], cpu * 1000 * 1000 / transactions, scrapes

tpmc_ratios, cpu_ratios, scrape_ms = [], [], []
print("pair  A tpmC     B tpmC     B/A    A cpu ms/kTx  B cpu ms/kTx  B/A    scrapes")
for pair in range(1, pairs + 1):
    # A B, then B A: neither always runs first.
    if pair % 2:
        a, b = run(False), run(True)
    else:
        b, a = run(True), run(False)
    tpmc_ratios.append(b[0] / a[0])
    cpu_ratios.append(b[1] / a[1])
    scrape_ms += [t * 1000 for t in b[2]]
    print(f"{pair:4}  {a[0]:9.1f}  {b[0]:9.1f}  {tpmc_ratios[-1]:.3f}  {a[1]:12.1f}  {b[1]:12.1f}  "
          f"{cpu_ratios[-1]:.3f}  {len(b[2])}", flush=True)
print(f"median B/A: tpmC {statistics.median(tpmc_ratios):.3f}, processor time per transaction "
      f"{statistics.median(cpu_ratios):.3f}")
print(f"scrapes: {len(scrape_ms)}, median {statistics.median(scrape_ms):.2f} ms, "
      f"max {max(scrape_ms):.2f} ms")
print(f"load average at the end: {' '.join(open('/proc/loadavg').read().split()[:3])}")
PYEOF
