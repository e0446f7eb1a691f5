#!/usr/bin/python3
"""Tests of comparing configurations: the verdict with its interval
(derozev-report compare, experiment and the sweep's best count), the
experiment's document and page, compare.sh and the engine settings of the
scripts.

    experiment_test.py --source=DIR --fixtures=PROGRAM --output=DIR
                       [--build=DIR --database=FDB] [unittest arguments]

ExperimentToolTest makes trials from a result written by the driver's own
writer (PROGRAM, report_fixtures) with chosen figures. EngineSettingsTest runs
the scripts' settings checks and engine roots. ExperimentRunTest runs
compare.sh for real, through servers of the kit's own on a port of the test's
own, with short trials on copies of a loaded database (--database).
"""
import argparse
import copy
import json
import os
import re
import shutil
import subprocess
import sys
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


def base_document():
    with open(out("slice1.json"), encoding="utf-8") as f:
        return json.load(f)


def trial(base, k, tpmc, warned=False, terminals=None, points=None):
    """A trial of its own run id with tpmC tpmc (and MQTh points when given)."""
    doc = copy.deepcopy(base)
    doc["run_id"] = f"{k + 1:032x}"
    doc["settings"]["extensions"]["result"] = f"t{k}.json"
    doc["measurement"]["tpmc"] = tpmc
    doc["verdict"] = {"result": "completed", "reasons": [], "exit_status": 0}
    if terminals is not None:
        doc["settings"]["terminals"] = terminals
    doc["trust"] = {"other_cpu_percent": 40.0 if warned else 1.0, "steal_percent": 0.1,
                    "other_cpu_limit_percent": 10, "steal_limit_percent": 2,
                    "trusted": not warned, "cpu_ticks": 1000, "kit_processes": 1,
                    "local_server": "none"}
    if points is not None:
        template = doc["points"][0]
        doc["points"] = [dict(template, index=i + 1, time_s=float(i + 1), ramp_up=False, mqth=m)
                         for i, m in enumerate(points)]
    return doc


def experiment(name, figures, *options, check=True):
    """derozev-report experiment over configurations {name: [tpmC or (tpmC, warned)]},
    their trials interleaved; (run, summary)."""
    base = base_document()
    names = list(figures)
    arguments, k = [], 0
    for round_ in range(max(len(v) for v in figures.values())):
        for n in (names if round_ % 2 == 0 else names[::-1]):
            if round_ < len(figures[n]):
                f = figures[n][round_]
                tpmc, warned = f if isinstance(f, tuple) else (f, False)
                arguments.append(f"{n}={save(f'{name}-{k}.json', trial(base, k, tpmc, warned))}")
                k += 1
    configs = [f"--configuration={n}" for n in names] + [f"--setting={n}=ServerMode = {n}"
                                                         for n in names]
    run = tool("experiment", *configs, *arguments, "--json", out(name + ".json"), *options,
               check=check)
    summary = None
    if run.returncode == 0:
        with open(out(name + ".json"), encoding="utf-8") as f:
            summary = json.load(f)
    return run, summary


class ExperimentToolTest(unittest.TestCase):
    # name, figures per configuration, the verdict's line (a pattern)
    CASES = [
        ("faster", {"A": [1000, 1010, 990, 1005, 995], "B": [1120, 1130, 1110, 1125, 1115]},
         r"B is 12\.0 % faster than A \(95 % interval [0-9.]+ to [0-9.]+ %, 5 trials each\)$"),
        ("slower", {"A": [1000, 1010, 990, 1005, 995], "B": [900, 905, 895, 910, 890]},
         r"A is 11\.1 % faster than B \(95 % interval [0-9.]+ to [0-9.]+ %, 5 trials each\)$"),
        ("same", {"A": [1000, 1100, 950, 1050, 980], "B": [1020, 960, 1080, 990, 1040]},
         r"no difference shown: the interval -[0-9.]+ to \+[0-9.]+ % holds 0; about [0-9]+ trials "
         r"each would resolve 3 %$"),
        ("few", {"A": [1000, 1010], "B": [2000, 2010]},
         r"cannot tell: 2 trials each; a 95 % interval needs at least 4 trials on each side"),
        ("three", {"A": [1000, 1010, 990], "B": [2000, 2010, 1990]},
         r"cannot tell: 3 trials each; a 95 % interval needs at least 4 trials on each side"),
    ]

    def test_the_verdict_names_the_faster_only_where_the_interval_excludes_no_change(self):
        for name, figures, line in self.CASES:
            run, summary = experiment(name, figures)
            self.assertEqual(0, validate("derozev-experiment.schema.json", out(name + ".json")).returncode)
            v = summary["comparisons"][0]
            self.assertRegex(v["line"], line, name)
            self.assertIn("\nVerdict: " + v["line"] + "\n", run.stdout, name)
            if v["shown"]:
                self.assertTrue(v["low"] > 1 or v["high"] < 1, name)
                self.assertLess(v["low"], v["ratio"])
                self.assertLess(v["ratio"], v["high"])
            self.assertIn("exact rank interval", summary["method"])
            medians = [c["tpmc"]["median"] for c in summary["configurations"]]
            self.assertEqual([sorted(f)[len(f) // 2] if len(f) % 2 else sum(sorted(f)[len(f) // 2 - 1:len(f) // 2 + 1]) / 2
                              for f in figures.values()], medians, name)
        # Exact: 5 and 5 figures, the 3rd and 23rd of the 25 ratios.
        _, first = experiment("faster", self.CASES[0][1])
        a, b = self.CASES[0][1]["A"], self.CASES[0][1]["B"]
        ratios = sorted(y / x for x in a for y in b)
        self.assertEqual((ratios[2], ratios[22]), (first["comparisons"][0]["low"],
                                                   first["comparisons"][0]["high"]))
        # A stricter interval is wider: at 99 %, the 1st and the 25th.
        run, strict = experiment("faster-99", self.CASES[0][1], "--confidence=99")
        self.assertEqual((ratios[0], ratios[24]), (strict["comparisons"][0]["low"],
                                                   strict["comparisons"][0]["high"]))
        self.assertIn("(99 % interval", run.stdout)

    def test_trials_with_a_trust_warning_are_marked_and_may_be_left_out(self):
        # A slow outlier that carries a warning: kept, it hides the difference.
        figures = {"A": [1000, 1005, (600, True), 995, 1002], "B": [1100, 1105, 1098, 1102, 1095]}
        _, kept = experiment("warned", figures)
        marked = [t for t in kept["trials"] if t["trust_warning"]]
        self.assertEqual(1, len(marked))
        self.assertTrue(marked[0]["used"])
        run, left = experiment("warned-out", figures, "--leave-out-warned")
        self.assertFalse([t for t in left["trials"] if t["trust_warning"]][0]["used"])
        self.assertEqual(4, left["configurations"][0]["used"])
        self.assertTrue(left["leave_out_warned"])
        self.assertIn("trust warning (40.0 % other CPU, 0.1 % stolen), left out", run.stderr)
        self.assertEqual(0, validate("derozev-experiment.schema.json", out("warned-out.json")).returncode)

    def test_the_same_trial_twice_or_other_settings_are_refused(self):
        base = base_document()
        a = save("x-a.json", trial(base, 100, 1000))
        twin = trial(base, 100, 1000)
        cases = [("the same file", [f"A={a}", f"B={a}"], "the same trial twice"),
                 ("the same run", [f"A={a}", f"B={save('x-twin.json', twin)}"], "the same trial twice"),
                 ("other terminals", [f"A={a}", f"B={save('x-t.json', trial(base, 101, 1000, terminals=77))}"],
                  "not trials of one experiment")]
        for name, arguments, text in cases:
            run = tool("experiment", "--configuration=A", "--configuration=B", *arguments, check=False)
            self.assertEqual(3, run.returncode, name)
            self.assertIn(text, run.stderr, name)
            run = tool("compare", *[x.split("=", 1)[1] for x in arguments], check=False)
            if "twice" in text:
                self.assertEqual(3, run.returncode, name)
                self.assertIn(text, run.stderr, name)

    def test_compare_of_single_runs_uses_batch_means_and_prints_plain_text(self):
        base = base_document()
        steady = [1000, 1010, 990, 1005, 995, 1002, 998, 1003, 997, 1001]
        a = save("single-a.json", trial(base, 200, 1000, warned=True, points=steady))
        b = save("single-b.json", trial(base, 201, 1200, points=[m * 1.2 for m in steady]))
        short = save("single-short.json", trial(base, 202, 1100, points=steady[:6]))
        other = trial(base, 203, 1000, points=steady)
        other["engine"]["server_mode"] = {"value": "SuperClassic", "source": "firebird.conf"}
        other["engine"]["settings"] = ["ServerMode = SuperClassic"]
        other["engine"]["config_root"] = "/r"
        c = save("single-c.json", other)
        run = tool("compare", a, b)
        self.assertRegex(run.stdout, r"\nVerdict: single-b\.json is 20\.0 % faster than single-a\.json "
                                     r"\(95 % interval [0-9.]+ to [0-9.]+ %, 5 batch means each\); "
                                     r"batch means over the measured points")
        self.assertNotIn("<", run.stdout, "console output is plain text")
        self.assertIn("\ntrust warning: " + a + ": 40.0 % of the CPU used by other processes", run.stdout)
        run = tool("compare", a, short)
        self.assertIn("\nVerdict: single runs cannot tell: " + short + " has fewer than 10 measured "
                      "points", run.stdout)
        # The setup's differences come first, the configuration's own among them.
        lines = tool("compare", a, c).stdout.splitlines()
        self.assertEqual("differs: server mode: unknown (unknown) | SuperClassic (firebird.conf)",
                         lines[lines.index(next(l for l in lines if "server mode" in l))])
        self.assertIn("differs: firebird.conf: ServerMode: (not set) | SuperClassic", lines)
        first_other = next(i for i, l in enumerate(lines) if not l.startswith("differs: "))
        self.assertLess(max(i for i, l in enumerate(lines) if "firebird.conf" in l), first_other)

    def test_page_shows_every_trial_the_medians_and_the_interval(self):
        figures = {"A": [1000, 1010, 990, 1005, (995, True)], "B": [1120, 1130, 1110, 1125, 1115]}
        base = base_document()
        experiment("page", figures)
        arguments = tool("experiment", "--configuration=A", "--configuration=B",
                         "--setting=A=ServerMode = Super", "--setting=B=ServerMode = SuperClassic",
                         *[f"{n}={out(f'page-{k}.json')}" for k, n in
                           enumerate("ABBAABBAAB")], "-o", out("experiment.html"))
        dom = check_page(self, out("experiment.html"), out("experiment.png"), ["experiment", "ratio"])
        self.assertEqual(10, len(re.findall(r'<circle class="datum (used|trust-warning|left-out)"', dom)))
        self.assertEqual(1, len(re.findall(r'<circle class="datum trust-warning"', dom)))
        self.assertEqual(2, len(re.findall(r'<line class="median"', dom)))
        self.assertEqual(1, len(re.findall(r'<line class="interval"', dom)))
        self.assertRegex(dom, r'<td[^>]*>ServerMode</td><td[^>]*>Super</td><td[^>]*>SuperClassic</td>')
        self.assertIn("B is 12.0 % faster than A", dom)


class BestCountTest(unittest.TestCase):
    # name, trials as (terminals, tpmC), the best count or None
    CASES = [
        ("clear", [(1, 1000), (2, 2000), (1, 1010), (2, 2020), (1, 990), (2, 1980), (1, 1005),
                   (2, 2005)], 2),
        ("overlapping", [(1, 1000), (2, 1100), (1, 1500), (2, 1600), (1, 800), (2, 900), (1, 1200),
                         (2, 1250)], None),
        ("one count", [(4, 1000), (4, 1200)], 4),
        ("too few of the next", [(1, 1000), (2, 2000), (2, 2010), (2, 1990), (1, 1010), (1, 990),
                                 (2, 2005)], None),
    ]

    def test_the_best_count_is_named_only_where_it_clears_the_next(self):
        base = base_document()
        for name, trials, best in self.CASES:
            files = [save(f"best-{k}.json", trial(base, 300 + k, tpmc, terminals=t))
                     for k, (t, tpmc) in enumerate(trials)]
            summary_path = out(f"best-{name.replace(' ', '-')}.json")
            run = tool("sweep", *files, "--json", summary_path)
            self.assertEqual(0, validate("derozev-sweep.schema.json", summary_path).returncode)
            with open(summary_path, encoding="utf-8") as f:
                summary = json.load(f)
            self.assertEqual(best, summary["best"] and summary["best"]["terminals"], name)
            self.assertEqual(best is not None, summary["best_verdict"]["shown"], name)
            if best is None:
                self.assertRegex(run.stdout, r"\nBest: none shown: [0-9]+ terminals? has the highest "
                                             r"median \([0-9,.]+ tpmC\), not clear of ", name)
            else:
                self.assertIn(f"\nBest: {best} terminals, median ", run.stdout, name)
            self.assertIn("\nBest count's verdict: ", run.stdout, name)


def bash(script, env):
    return subprocess.run(["bash", "-c", script], env=dict(os.environ, **env), capture_output=True,
                          text=True, timeout=60)


class EngineSettingsTest(unittest.TestCase):
    """ENGINE_SETTINGS as every script reads it: the lines into the engine root."""

    # ENGINE_SETTINGS, GCPOLICY, status, the root's added lines or the refusal's text
    CASES = [
        ("ServerMode = SuperClassic\n# a comment\n\n  LockHashSlots = 30011  # slots\n", "", 0,
         ["GCPolicy = cooperative", "ServerMode = SuperClassic", "LockHashSlots = 30011"]),
        ("GCPolicy = background\n", "", 0, ["GCPolicy = background"]),
        ("", "combined", 0, ["GCPolicy = combined"]),
        ("GCPolicy = background\n", "combined", 2, "GCPOLICY and a GCPolicy line of ENGINE_SETTINGS"),
        ("ServerMode SuperClassic\n", "", 2, "ENGINE_SETTINGS: not a setting of the form 'Name = value': "
                                             "ServerMode SuperClassic"),
        ("Server-Mode = Super\n", "", 2, "not a setting of the form"),
    ]

    def test_settings_reach_the_embedded_root_or_are_refused(self):
        script = os.path.join(ARGS.source, "scripts", "engine-env.sh")
        for k, (settings, policy, status, want) in enumerate(self.CASES):
            root = out(f"root-{k}")
            run = bash(f'source {script} || exit $?; echo "$FIREBIRD"',
                       {"ENGINE_SETTINGS": settings, "GCPOLICY": policy, "KIT_ENGINE_ROOT": root})
            self.assertEqual(status != 0, run.returncode != 0, (settings, run.stderr))
            if status:
                self.assertIn(want, run.stderr, settings)
                continue
            self.assertEqual(root, run.stdout.split("\n")[-2])
            with open(os.path.join(root, "firebird.conf"), encoding="utf-8") as f:
                added = f.read().split("by scripts/engine-root.sh\n", 1)[1].splitlines()
            self.assertEqual(want, added, settings)

    def test_the_scripts_refuse_a_bad_line_before_any_work(self):
        for script in ("benchmark.sh", "sweep.sh", "bench/drive.sh", "bench/bound.sh"):
            run = subprocess.run([os.path.join(ARGS.source, script)], capture_output=True, text=True,
                                 timeout=60, env=dict(os.environ, ENGINE_SETTINGS="no setting",
                                                      DATA_DIR=out("nowhere"),
                                                      BENCH_DIR=out("nowhere")))
            self.assertEqual(2, run.returncode, script + run.stderr)
            self.assertIn("ENGINE_SETTINGS: not a setting of the form 'Name = value': no setting",
                          run.stderr, script)
            self.assertFalse(os.path.exists(out("nowhere")), script)


class ExperimentRunTest(unittest.TestCase):
    """compare.sh itself: one configuration under two names, through servers of the kit's
    own with the configuration in their roots, three short trials of each."""

    def test_the_same_configuration_under_two_names_shows_no_difference(self):
        if not ARGS.build or not ARGS.database:
            self.skipTest("needs --build and --database")
        data = out("compare-data")
        os.makedirs(data)
        shutil.chown(data, "firebird", "firebird")
        configs = []
        for name in ("same-a", "same-b"):
            with open(out(name + ".conf"), "w", encoding="utf-8") as f:
                f.write("# one configuration, two names\nServerMode = SuperClassic\n")
            configs.append(out(name + ".conf"))
        # Away from 3050 and from the ports of the other tests' servers.
        port = str(20000 + (os.getpid() % 2000) * 8 + 6)
        env = dict(os.environ, DATABASE=ARGS.database, DATA_DIR=data, BUILD_DIR=ARGS.build,
                   SERVER="1", KIT_SERVER_PORT=port, KIT_SERVER_DIR=out("kit-server"),
                   TRIALS="5", TERMINALS="2", INTERVAL="1", CONFIDENCE="99",
                   DEROZEV_EXTRA="--run-ms=3000 --rampup-ms=500 --interval-ms=250")
        run = subprocess.run([os.path.join(ARGS.source, "compare.sh")] + configs, env=env,
                             capture_output=True, text=True, timeout=600)
        self.assertEqual(0, run.returncode, run.stdout + run.stderr)
        order = re.findall(r"^== Trial [0-9]+ of 10: (same-[ab]), round ([0-9]): ", run.stdout, re.M)
        self.assertEqual([("same-a", "1"), ("same-b", "1"), ("same-b", "2"), ("same-a", "2"),
                          ("same-a", "3"), ("same-b", "3"), ("same-b", "4"), ("same-a", "4"),
                          ("same-a", "5"), ("same-b", "5")], order, "interleaved")
        self.assertRegex(run.stdout, r"\nVerdict: no difference shown: the interval ")
        folder = os.path.join(data, os.listdir(data)[0])
        files = sorted(os.listdir(folder))
        names = [f"derozev-same-{c}-{k}" for c in "ab" for k in range(1, 6)]
        self.assertEqual(sorted([n + ".json" for n in names] + [n + ".log" for n in names] +
                                ["experiment.html", "experiment.json", "same-a.conf", "same-b.conf"]),
                         files, "the copies are removed")
        self.assertEqual(0, validate("derozev-experiment.schema.json",
                                     os.path.join(folder, "experiment.json")).returncode)
        self.assertEqual(0, validate("derozev-result.schema.json",
                                     *[os.path.join(folder, n + ".json") for n in names]).returncode)
        for n in names:
            with open(os.path.join(folder, n + ".json"), encoding="utf-8") as f:
                e = json.load(f)["engine"]
            # Each trial's server ran the configuration, and the result read it from its root.
            self.assertEqual({"value": "SuperClassic", "source": "firebird.conf"}, e["server_mode"], n)
            self.assertIn("ServerMode = SuperClassic", e["settings"], n)
            self.assertIn(f"RemoteServicePort = {port}", e["settings"], n)
        self.assertFalse(subprocess.run([os.path.join(ARGS.source, "scripts", "server.sh"), "status"],
                                        env=env).returncode == 0, "the last trial's server is stopped")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--fixtures", required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("--build")
    parser.add_argument("--database")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
