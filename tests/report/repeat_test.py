#!/usr/bin/python3
"""Tests of figures a user can repeat: sweeps (report/derozev-report sweep and
sweep.sh), the settled ramp-up and the trust figure of a run.

    repeat_test.py --source=DIR --fixtures=PROGRAM --output=DIR
                   [--build=DIR --database=FDB] [unittest arguments]

SweepToolTest makes trials from a result written by the driver's own writer
(PROGRAM, report_fixtures), with chosen terminals and figures, and checks the
summary, the refusals and the page in headless chromium (as report_test.py).
SweepRunTest runs sweep.sh for real with millisecond trials on copies of a
loaded database (--database), with the programs of the build tree --build;
SettledRunTest and TrustRunTest run its derozev.
"""
import argparse
import copy
import glob
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import time
import unittest

import report_test
from report_test import check_page, tool, validate

ARGS = None


def out(name):
    return os.path.join(ARGS.output, name)


def save(name, doc):
    with open(out(name), "w", encoding="utf-8") as f:
        json.dump(doc, f)
    return out(name)


def setUpModule():
    shutil.rmtree(ARGS.output, ignore_errors=True)
    os.makedirs(ARGS.output)
    report_test.ARGS = ARGS
    subprocess.run([ARGS.fixtures, ARGS.output], check=True, timeout=60)


# Trials as (terminals, tpmC, New-Order p90 ms, p99 ms, verdict), in the order they ran.
TRIALS = [
    (1, 1000.0, 2.0, 5.0, "completed"),
    (2, 2600.0, 3.0, 8.0, "completed"),
    (4, 3000.0, 4.0, 12.0, "completed"),
    (2, 2000.0, 2.5, 9.0, "completed"),
    (4, 9999.0, 0.1, 0.2, "too_many_failures"),  # left out of the figures
    (1, 1200.0, 1.0, 6.0, "completed"),
    (4, 2400.0, 6.0, 14.0, "completed"),
    (1, 1100.0, 3.0, 7.0, "completed"),
    (4, 3300.0, 5.0, 13.0, "completed"),
]
# Per count: trials, completed, (median, min, max) of tpmC, p90 and p99.
EXPECTED = {
    1: (3, 3, (1100.0, 1000.0, 1200.0), (2.0, 1.0, 3.0), (6.0, 5.0, 7.0)),
    2: (2, 2, (2300.0, 2000.0, 2600.0), (2.75, 2.5, 3.0), (8.5, 8.0, 9.0)),
    4: (4, 3, (3000.0, 2400.0, 3300.0), (5.0, 4.0, 6.0), (13.0, 12.0, 14.0)),
}


def trial_document(base, terminals, tpmc, p90, p99, verdict, k):
    doc = copy.deepcopy(base)
    doc["settings"]["terminals"] = terminals
    doc["settings"]["extensions"]["result"] = f"trial{k}.json"
    doc["measurement"]["tpmc"] = tpmc
    doc["types"][0]["response_us"]["p90"] = p90 * 1000
    doc["types"][0]["response_us"]["p99"] = p99 * 1000
    doc["verdict"] = {"result": verdict, "reasons": [], "exit_status": 0 if verdict == "completed" else 3}
    doc["run_id"] = f"{k + 1:032x}"
    return doc


class SweepToolTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(out("slice1.json"), encoding="utf-8") as f:
            cls.base = json.load(f)
        cls.files = [save(f"trial{k}.json", trial_document(cls.base, *t, k))
                     for k, t in enumerate(TRIALS)]
        cls.console = tool("sweep", *cls.files, "-o", out("sweep.html"), "--json", out("sweep.json"))
        with open(out("sweep.json"), encoding="utf-8") as f:
            cls.summary = json.load(f)

    def test_each_count_has_the_median_minimum_and_maximum_of_its_completed_trials(self):
        self.assertEqual(0, validate("derozev-sweep.schema.json", out("sweep.json")).returncode)
        counts = {c["terminals"]: c for c in self.summary["counts"]}
        self.assertEqual(sorted(EXPECTED), list(counts))
        for terminals, (trials, completed, tpmc, p90, p99) in EXPECTED.items():
            c = counts[terminals]
            self.assertEqual((trials, completed), (c["trials"], c["completed"]), terminals)
            for key, want in (("tpmc", tpmc), ("new_order_p90_ms", p90), ("new_order_p99_ms", p99)):
                got = c[key]
                self.assertEqual(want, (got["median"], got["min"], got["max"]), f"{terminals} {key}")
                self.assertAlmostEqual((want[2] - want[1]) / want[0] * 100, got["spread_percent"])
        # 4 terminals have the highest median, but 2 trials of 2 terminals give no interval.
        self.assertIsNone(self.summary["best"])
        self.assertEqual((4, 2, False), (self.summary["best_verdict"]["candidate"],
                                         self.summary["best_verdict"]["runner_up"],
                                         self.summary["best_verdict"]["shown"]))
        self.assertEqual([t[0] for t in TRIALS], [t["terminals"] for t in self.summary["trials"]])
        self.assertIn("trial4.json: verdict too_many_failures, left out of the figures",
                      self.summary["warnings"])
        self.assertIn("\nBest: none shown: 4 terminals has the highest median (3,000.00 tpmC), "
                      "not clear of 2 terminals\n", self.console.stdout)
        self.assertRegex(self.console.stdout, r"\n +2 +2/2 +2,300\.00 +2,000\.00 +2,600\.00 +26\.1%")

    def test_trials_of_different_settings_are_refused(self):
        def warehouses(d): d["settings"]["warehouses"] = 16
        def ramp_up(d): d["settings"]["ramp_up_ms"] = 1000
        def option(d): d["settings"]["extensions"]["pace"] = "0.5"
        for fault in (warehouses, ramp_up, option):
            doc = trial_document(self.base, 8, 1.0, 1.0, 1.0, "completed", 99)
            fault(doc)
            run = tool("sweep", self.files[0], save("odd.json", doc), check=False)
            self.assertEqual(3, run.returncode, fault.__name__)
            self.assertIn("not trials of one sweep", run.stderr, fault.__name__)

    def test_placements_are_an_axis_with_a_table_each_and_the_best_of_all(self):
        # (cpus, terminals, tpmC): the same counts on two placements, four
        # trials each, so that the best of all clears the next count's interval.
        trials = [("0", 1, 900.0), ("0-3", 1, 1000.0), ("0", 2, 1900.0), ("0-3", 2, 1500.0),
                  ("0", 1, 1100.0), ("0-3", 1, 1200.0), ("0", 2, 2100.0), ("0-3", 2, 1700.0),
                  ("0", 1, 950.0), ("0-3", 1, 1050.0), ("0", 2, 1950.0), ("0-3", 2, 1550.0),
                  ("0", 1, 1050.0), ("0-3", 1, 1150.0), ("0", 2, 2050.0), ("0-3", 2, 1650.0)]
        files = []
        for k, (cpus, terminals, tpmc) in enumerate(trials):
            doc = trial_document(self.base, terminals, tpmc, 1.0, 2.0, "completed", 100 + k)
            doc["settings"]["extensions"]["cpus"] = cpus
            files.append(save(f"placed{k}.json", doc))
        run = tool("sweep", *files, "-o", out("placed.html"), "--json", out("placed.json"))
        self.assertEqual(0, validate("derozev-sweep.schema.json", out("placed.json")).returncode)
        with open(out("placed.json"), encoding="utf-8") as f:
            summary = json.load(f)
        medians = {(c["cpus"], c["terminals"]): c["tpmc"]["median"] for c in summary["counts"]}
        self.assertEqual({("0", 1): 1000.0, ("0", 2): 2000.0, ("0-3", 1): 1100.0,
                          ("0-3", 2): 1600.0}, medians)
        self.assertEqual({"terminals": 2, "tpmc_median": 2000.0, "cpus": "0"}, summary["best"])
        self.assertIn("\nCPUs 0-3:\n", run.stdout)
        self.assertIn("\nBest: 2 terminals, median 1,600.00 tpmC\n", run.stdout)
        self.assertIn("\nBest of all: 2 terminals on CPUs 0, median 2,000.00 tpmC\n", run.stdout)
        dom = check_page(self, out("placed.html"), out("placed.png"),
                         ["sweep-tpmc-1", "sweep-latency-1", "sweep-tpmc-2", "sweep-latency-2"])
        self.assertIn("<h2>CPUs 0-3</h2>", dom)
    def test_what_is_not_a_trial_of_its_own_is_refused(self):
        def again(d): pass  # another file of the first trial's run
        tool("merge", out("slice1.json"), out("slice2.json"), "-o", out("merged-trial.json"))
        def pooled(d):
            d["mode"] = "standard"
            d["settings"]["extensions"]["attachments"] = "10"
        cases = [
            ("the same file twice", [self.files[0], self.files[1], self.files[0]],
             "trial0.json: the same file as "),
            ("the same run twice", [self.files[0], (again, 0)],
             "the same run as " + self.files[0] + f" (run_id {1:032x}): not trials of one sweep"),
            ("a merged result", [self.files[0], out("merged-trial.json")],
             "merged-trial.json: a merged result of 2 drivers, not one trial"),
            ("pooled terminals", [self.files[0], (pooled, 1)],
             "a standard run with pooled terminals (--attachments)"),
        ]
        for case, inputs, said in cases:
            with self.subTest(case):
                files = []
                for item in inputs:
                    if isinstance(item, tuple):
                        change, k = item
                        doc = trial_document(self.base, *TRIALS[k], k)
                        change(doc)
                        item = save(f"not-a-trial-{len(files)}.json", doc)
                    files.append(item)
                run = tool("sweep", *files, check=False)
                self.assertEqual(3, run.returncode, run.stdout + run.stderr)
                self.assertIn(said, run.stderr)
                self.assertEqual("", run.stdout)

    def test_page_shows_figures_against_terminals_with_bands(self):
        dom = check_page(self, out("sweep.html"), out("sweep.png"), ["sweep-tpmc", "sweep-latency"])
        # One band per series: tpmC, and the New-Order p90 and p99.
        self.assertEqual(3, len(re.findall(r'<polygon class="band"', dom)))
        # Every completed trial is a dot in each series.
        self.assertEqual(3 * 8, len(re.findall(r'<circle class="datum"', dom)))
        self.assertIn("3,000.00", dom)


class SweepRunTest(unittest.TestCase):
    """sweep.sh itself, two counts and two trials of a few seconds each."""

    def test_a_sweep_rotates_its_counts_and_keeps_every_trial(self):
        if not ARGS.build or not ARGS.database:
            self.skipTest("needs --build and --database")
        data = out("data")
        env = dict(os.environ, DATABASE=ARGS.database, DATA_DIR=data, BUILD_DIR=ARGS.build,
                   WAREHOUSES="1", COUNTS="0 1 2", TRIALS="2",
                   DEROZEV_EXTRA="--run-ms=1600 --rampup-ms=400 --interval-ms=400")
        run = subprocess.run([os.path.join(ARGS.source, "sweep.sh")], env=env, capture_output=True,
                             text=True, timeout=600)
        self.assertEqual(0, run.returncode, run.stdout + run.stderr)
        self.assertIn("== Skipping 0 terminal(s): fewer than one per warehouse", run.stdout)
        # The trials are timed by DEROZEV_EXTRA, not by MINUTES and RAMPUP.
        self.assertIn("4 trials timed as the next line says, 1 warehouse(s)", run.stdout)
        self.assertIn("\n== Every trial also with: --run-ms=1600 --rampup-ms=400", run.stdout)
        order = re.findall(r"^== Trial ([0-9]+) of 4: ([0-9]+) terminal\(s\), round ([0-9]+): ",
                           run.stdout, re.M)
        self.assertEqual([("1", "1", "1"), ("2", "2", "1"), ("3", "2", "2"), ("4", "1", "2")], order)
        folders = os.listdir(data)
        self.assertEqual(1, len(folders), folders)
        folder = os.path.join(data, folders[0])
        files = sorted(os.listdir(folder))
        names = [f"derozev-T{t}-{k}" for t in (1, 2) for k in (1, 2)]
        self.assertEqual(sorted([n + ".json" for n in names] + [n + ".log" for n in names] +
                                ["sweep.html", "sweep.json"]), files, "the copies are removed")
        results = [os.path.join(folder, n + ".json") for n in names]
        self.assertEqual(0, validate("derozev-result.schema.json", *results).returncode)
        self.assertEqual(0, validate("derozev-sweep.schema.json",
                                     os.path.join(folder, "sweep.json")).returncode)
        with open(os.path.join(folder, "sweep.json"), encoding="utf-8") as f:
            summary = json.load(f)
        docs = {}
        for n, path in zip(names, results):
            with open(path, encoding="utf-8") as f:
                docs[n] = json.load(f)
        self.assertEqual(["derozev-T1-1.json", "derozev-T2-1.json", "derozev-T2-2.json",
                          "derozev-T1-2.json"], [t["file"] for t in summary["trials"]])
        for c in summary["counts"]:
            tpmc = sorted(docs[f"derozev-T{c['terminals']}-{k}"]["measurement"]["tpmc"] for k in (1, 2))
            self.assertEqual((sum(tpmc) / 2, tpmc[0], tpmc[1]),
                             (c["tpmc"]["median"], c["tpmc"]["min"], c["tpmc"]["max"]))
        best = max(summary["counts"], key=lambda c: c["tpmc"]["median"])["terminals"]
        self.assertRegex(run.stdout, rf"\nBest: ({best} terminals?, median |none shown: {best} "
                                     rf"terminals? has the highest median)")
        for doc in docs.values():
            self.assertEqual(400, doc["settings"]["ramp_up_ms"])
            self.assertNotEqual(ARGS.database, doc["settings"]["database"], "a copy, not the source")


    def test_a_signal_to_the_sweep_ends_its_trial_which_is_kept_and_summarised(self):
        if not ARGS.build or not ARGS.database:
            self.skipTest("needs --build and --database")
        # SIGINT to the sweep alone: its driver, a background job, must not
        # have it ignored.
        for name, number, status in (("TERM", signal.SIGTERM, 143), ("HUP", signal.SIGHUP, 129),
                                     ("INT", signal.SIGINT, 130)):
            with self.subTest(name):
                data = out("stopped-" + name)
                shutil.rmtree(data, ignore_errors=True)
                env = dict(os.environ, DATABASE=ARGS.database, DATA_DIR=data,
                           BUILD_DIR=ARGS.build, WAREHOUSES="1", COUNTS="1 2", TRIALS="1",
                           DEROZEV_EXTRA="--run-ms=20000 --rampup-ms=0 --interval-ms=500")
                sweep = subprocess.Popen([os.path.join(ARGS.source, "sweep.sh")], env=env,
                                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                         text=True)
                log = None
                for _ in range(600):
                    logs = glob.glob(os.path.join(data, "sweep-*", "derozev-T1-1.log"))
                    if logs:
                        with open(logs[0], encoding="utf-8") as f:
                            if "Measurement point 1," in f.read():
                                log = logs[0]
                                break
                    time.sleep(0.1)
                self.assertIsNotNone(log, "the first trial never measured")
                sweep.send_signal(number)
                began = time.monotonic()
                output, _ = sweep.communicate(timeout=120)
                self.assertLess(time.monotonic() - began, 15, "the trial did not end")
                self.assertEqual(status, sweep.returncode, output)
                self.assertIn(f"== Sweep stopped by SIG{name}: the trial running ends", output)
                folder = os.path.dirname(log)
                self.assertEqual(["derozev-T1-1.json", "derozev-T1-1.log", "sweep.html",
                                  "sweep.json"], sorted(os.listdir(folder)), output)
                with open(os.path.join(folder, "derozev-T1-1.json"), encoding="utf-8") as f:
                    doc = json.load(f)
                self.assertEqual("interrupted", doc["verdict"]["result"], output)
                self.assertTrue(doc["audit"]["passed"], output)
                with open(os.path.join(folder, "sweep.json"), encoding="utf-8") as f:
                    summary = json.load(f)
                self.assertEqual(["derozev-T1-1.json"], [t["file"] for t in summary["trials"]])


def derozev(arguments, name):
    """Runs the built derozev on a fresh copy of the loaded database with --result;
    (status, console output, result document, seconds it took)."""
    if not ARGS.build or not ARGS.database:
        raise unittest.SkipTest("needs --build and --database")
    database, result = out(name + ".fdb"), out(name + ".json")
    shutil.copyfile(ARGS.database, database)
    began = time.monotonic()
    run = subprocess.run([os.path.join(ARGS.build, "bin", "derozev"), "-W1", "-D" + database,
                          "--result=" + result] + arguments, capture_output=True, text=True,
                         timeout=300)
    took = time.monotonic() - began
    os.remove(database)
    output = run.stdout + run.stderr
    if run.returncode == 0:
        check = validate("derozev-result.schema.json", result)
        assert check.returncode == 0, check.stdout
    with open(result, encoding="utf-8") as f:
        return run.returncode, output, json.load(f), took


class SettledRunTest(unittest.TestCase):
    """--settled-rampup in real runs: a rate that settles long before -r, and one that
    cannot settle in a short -r."""

    CASES = [
        # name, arguments, reason, line after "Entering measurement interval ..."
        ("settles", ["-T2", "--settled-rampup=100", "--rampup-ms=60000", "--run-ms=61500",
                     "--interval-ms=300"], "settled",
         r"Ramp-up ended at time [0-9.]+ after [0-9]+ points, settled: the last 3 points' MQTh "
         r"varied by [0-9.]+ %, less than 100 %"),
        # A busy machine that starts the terminals late leaves fewer than 3
        # points in the 900 ms: unsettled all the same, for that reason.
        ("limit", ["-T1", "--settled-rampup=0.0001", "--rampup-ms=900", "--run-ms=1800",
                   "--interval-ms=300"], "limit",
         r"Ramp-up ended at time [0-9.]+ after [0-9]+ points, at its longest \(-r\) and unsettled: "
         r"(the last 3 points' MQTh varied by [0-9.]+ %|fewer than 3 points with New-Orders to "
         r"compare), not less than 0.0001 %"),
    ]

    def test_the_ramp_up_ends_when_the_rate_has_settled_or_at_its_longest(self):
        for name, arguments, reason, line in self.CASES:
            status, output, doc, took = derozev(arguments, "settled-" + name)
            self.assertEqual(0, status, output)
            self.assertIn("\nEntering rump-up period (for ", output, "the specified line stays")
            self.assertRegex(output, r"\nEntering measurement interval \.\.\.\n" + line + "\n")
            r = doc["ramp_up"]
            self.assertEqual(reason, r["reason"], name)
            self.assertEqual(doc["measurement"]["start_s"], r["end_s"], name)
            measured = doc["measurement"]["end_s"] - doc["measurement"]["start_s"]
            # The measurement keeps its planned length, -R minus -r, in whole points.
            self.assertGreaterEqual(measured, 0.9 if name == "limit" else 1.5, name)
            self.assertLess(measured, 3.0, name)
            if name == "settles":
                self.assertLess(r["end_s"], 40, "settled long before -r")
                self.assertLess(took, 50, "the run ended early")
                self.assertEqual(100, r["settled_percent"])
                self.assertLess(r["variation_percent"], 100)


def burn(seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        pass


class TrustRunTest(unittest.TestCase):
    """The trust figure of a real run with other processes keeping several cores busy."""

    def test_other_processes_busy_give_a_warning_after_the_verdict_and_keep_the_status(self):
        cores = os.cpu_count() or 1
        # A quarter of the machine's cores, at least two: well above 10 %.
        burners = [subprocess.Popen([sys.executable, "-c", f"import sys; sys.path.insert(0, "
                                     f"{os.path.dirname(__file__)!r}); import repeat_test; "
                                     f"repeat_test.burn(8)"]) for _ in range(max(2, cores // 4))]
        try:
            status, output, doc, _ = derozev(["-T1", "-r0", "--run-ms=2000", "--interval-ms=500"],
                                             "trust")
        finally:
            for b in burners:
                b.kill()
                b.wait()
        self.assertEqual(0, status, output)
        t = doc["trust"]
        self.assertGreater(t["other_cpu_percent"], 10, t)
        self.assertFalse(t["trusted"])
        self.assertEqual(("none", 10, 2), (t["local_server"], t["other_cpu_limit_percent"],
                                           t["steal_limit_percent"]))
        self.assertGreater(t["cpu_ticks"], 0)
        self.assertRegex(output, r"\nRun verdict: completed\nTrust warning: other processes used "
                                 r"[0-9.]+ % of the machine's CPU and [0-9.]+ % was stolen in the "
                                 r"measurement interval \(above 10 % or 2 %\): the figure may not "
                                 r"repeat\n")
        self.assertEqual("completed", doc["verdict"]["result"])
        # A run without --settled-rampup: its ramp-up lasted -r (here none).
        self.assertEqual({"reason": "length", "end_s": doc["measurement"]["start_s"], "points": 0},
                         doc["ramp_up"])
        self.assertNotIn("Ramp-up ended", output)
        page = tool("page", out("trust.json")).stdout
        self.assertRegex(page, r'trust figure</td><td><span class="warn">[0-9.]+ % of the CPU used by '
                               r'other processes, [0-9.]+ % stolen, in the measurement interval '
                               r'\(above 10 % or 2 %: the figure may not repeat\)</span>')


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--fixtures", required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("--build")
    parser.add_argument("--database")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
