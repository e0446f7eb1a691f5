#!/usr/bin/python3
"""Tests of the result documents and of report/derozev-report.

    report_test.py --source=DIR --fixtures=PROGRAM --output=DIR
                   [--derozev=PROGRAM --database=FDB] [--quarfill=PROGRAM]
                   [unittest arguments]

PROGRAM (report_fixtures) writes made-up results through the driver's own
writer: two drivers on slices of one database and the result of their union.
The page is rendered by Debian's chromium in headless mode; the screenshots
stay in the output folder.

RunResultTest runs the built derozev (--derozev) for a few seconds on copies
of a loaded database (--database): embedded, stopped by SIGINT, and through a
private server of its own (tests/support/private_server.sh). LoadResultTest
runs the built quarfill (--quarfill) for tiny loads into fresh databases.
"""
import argparse
import copy
import csv
import datetime
import html.parser
import importlib
import io
import json
import os
import re
import shutil
import resource
import signal
import stat
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import test_ports  # noqa: E402  (KIT_TEST_PORTS)

ARGS = None
PERCENTILE_KEYS = ["p50", "p90", "p95", "p99", "p99_9"]


def tool(*args, check=True):
    run = subprocess.run([sys.executable, os.path.join(ARGS.source, "report", "derozev-report")] +
                         list(args), capture_output=True, text=True, timeout=120)
    if check and run.returncode != 0:
        raise AssertionError(f"derozev-report {' '.join(args)}: {run.returncode}\n{run.stderr}")
    return run


def report_module(name):
    """A module of the report tool's package derozev_report, the checkout's."""
    folder = os.path.join(ARGS.source, "report")
    if folder not in sys.path:
        sys.path.insert(0, folder)
    sys.dont_write_bytecode = True
    return importlib.import_module(f"derozev_report.{name}")


def validate(schema, *documents):
    return subprocess.run([sys.executable, os.path.join(ARGS.source, "tests", "report", "validate.py"),
                           os.path.join(ARGS.source, "schema", schema)] + list(documents),
                          capture_output=True, text=True, timeout=120)


def out(name):
    return os.path.join(ARGS.output, name)


def load(name):
    with open(out(name), encoding="utf-8") as f:
        return json.load(f)


def save(name, doc):
    with open(out(name), "w", encoding="utf-8") as f:
        json.dump(doc, f)
    return out(name)


def version1(doc):
    """doc as the driver wrote it before format version 2."""
    doc = copy.deepcopy(doc)
    doc["format_version"] = 1
    for key in ("run_id", "mode", "home_warehouses", "compliance", "deferred_delivery"):
        doc.pop(key, None)
    for key in ("started_at", "ended_at"):
        doc["measurement"].pop(key)
    doc["engine"].pop("database_id")
    return doc


def shifted(doc, seconds):
    """doc as if it had run seconds later."""
    doc = copy.deepcopy(doc)
    def later(text):
        when = datetime.datetime.strptime(text, "%Y-%m-%dT%H:%M:%S.%fZ") + \
            datetime.timedelta(seconds=seconds)
        return when.strftime("%Y-%m-%dT%H:%M:%S.") + f"{when.microsecond // 1000:03d}Z"
    for holder in (doc, doc["measurement"]):
        for key in ("started_at", "ended_at"):
            if key in holder:
                holder[key] = later(holder[key])
    return doc


def setUpModule():
    shutil.rmtree(ARGS.output, ignore_errors=True)
    os.makedirs(ARGS.output)
    subprocess.run([ARGS.fixtures, ARGS.output], check=True, timeout=60)
    tool("merge", out("slice1.json"), out("slice2.json"), "-o", out("merged.json"))


class DocumentTest(unittest.TestCase):
    def test_documents_validate_against_the_schemas(self):
        run = validate("derozev-result.schema.json", out("slice1.json"), out("slice2.json"),
                       out("union.json"), out("merged.json"), out("standard.json"),
                       save("version1.json", version1(load("slice1.json"))))
        self.assertEqual(0, run.returncode, run.stdout + run.stderr)
        run = validate("quarfill-result.schema.json",
                       os.path.join(ARGS.source, "tests", "report", "fixtures", "quarfill-result.json"))
        self.assertEqual(0, run.returncode, run.stdout + run.stderr)

    def test_schema_refuses_broken_documents(self):
        def version(d): d["format_version"] = 3
        def empty_bucket(d): d["types"][0]["response_us"]["buckets"][0][2] = 0
        def four_types(d): d["types"].pop()
        def misspelt(d): d["measurement"]["tpmC"] = d["measurement"].pop("tpmc")
        def gc_source(d): d["engine"]["gc_policy"]["source"] = "guess"
        def no_run_id(d): del d["run_id"]
        def no_database_id(d): del d["engine"]["database_id"]
        def no_interval(d): del d["measurement"]["started_at"]
        def mode(d): d["mode"] = "fast"
        def homes(d): d["home_warehouses"] = [[0, 4]]
        def compliance(d): d["compliance"]["verdict"] = "maybe"
        for fault in (version, empty_bucket, four_types, misspelt, gc_source, no_run_id,
                      no_database_id, no_interval, mode, homes, compliance):
            doc = load("standard.json")
            fault(doc)
            run = validate("derozev-result.schema.json", save("broken.json", doc))
            self.assertEqual(1, run.returncode, f"{fault.__name__} passed: {run.stdout}{run.stderr}")

    def test_tool_percentiles_agree_with_the_driver(self):
        # The tool recomputes percentiles from the buckets by the driver's rule.
        histogram, documents = report_module("histogram"), report_module("documents")
        for name in ("slice1.json", "slice2.json", "union.json"):
            for t in load(name)["types"]:
                h = histogram.Histogram(t["response_us"])
                for key, fraction in documents.PERCENTILES:
                    self.assertEqual(t["response_us"][key], h.percentile(fraction),
                                     f"{name} {t['key']} {key}")


class MergeTest(unittest.TestCase):
    def test_slices_merge_into_the_sum_and_the_union(self):
        a, b, union, merged = (load(n) for n in ("slice1.json", "slice2.json", "union.json",
                                                 "merged.json"))
        m = merged["measurement"]
        self.assertEqual(a["measurement"]["new_orders"] + b["measurement"]["new_orders"],
                         m["new_orders"])
        self.assertAlmostEqual(a["measurement"]["tpmc"] + b["measurement"]["tpmc"], m["tpmc"])
        self.assertEqual(union["measurement"]["new_orders"], m["new_orders"])
        self.assertEqual(8, merged["settings"]["terminals"])
        for k, p in enumerate(merged["points"]):
            self.assertEqual(a["points"][k]["mqth"] + b["points"][k]["mqth"], p["mqth"])
            self.assertEqual(union["points"][k]["counts"], p["counts"])
        for t in range(5):
            self.assertEqual(a["types"][t]["completed"] + b["types"][t]["completed"],
                             merged["types"][t]["completed"])
            got, want = merged["types"][t]["response_us"], union["types"][t]["response_us"]
            # Percentiles of the union, not averages of the slices'.
            for key in ["count", "sum", "min", "max", "buckets"] + PERCENTILE_KEYS:
                self.assertEqual(want[key], got[key], f"{merged['types'][t]['key']} {key}")
            self.assertAlmostEqual(want["mean"], got["mean"])
        self.assertNotEqual((a["types"][0]["response_us"]["p99"] + b["types"][0]["response_us"]["p99"]) / 2,
                            merged["types"][0]["response_us"]["p99"], "the fixture must tell them apart")
        self.assertEqual(3, merged["failures"]["total"])
        self.assertEqual(2, merged["failures"]["reconnections"])
        self.assertEqual("--note=caf\ufffd", merged["merged_from"][1]["command_line"][-1])
        self.assertEqual(["slice1.json", "slice2.json"], [x["file"] for x in merged["merged_from"]])

    def test_the_merge_carries_the_runs_identity(self):
        merged = load("merged.json")
        self.assertEqual(2, merged["format_version"])
        self.assertEqual("back-to-back", merged["mode"])
        self.assertEqual([[1, 8]], merged["home_warehouses"])
        self.assertRegex(merged["run_id"], "^[0-9a-f]{32}$")
        self.assertNotIn(merged["run_id"], (load("slice1.json")["run_id"], load("slice2.json")["run_id"]))
        self.assertEqual(load("slice1.json")["engine"]["database_id"], merged["engine"]["database_id"])
        # The interval all drivers measured in: the later start, the earlier end.
        self.assertEqual(load("slice2.json")["measurement"]["started_at"], merged["measurement"]["started_at"])
        self.assertEqual(load("slice1.json")["measurement"]["ended_at"], merged["measurement"]["ended_at"])
        self.assertEqual([[[1, 4]], [[5, 8]]], [x["home_warehouses"] for x in merged["merged_from"]])

    def test_each_drivers_time_lost_and_placement_merge_by_their_kind(self):
        """The failures block's terminal times add up (a stalled driver's time
        is the system's), the stall limit is the largest; a placement is kept
        where the drivers shared it and left out where it was each one's."""
        a, b = load("slice1.json"), load("slice2.json")
        times = [{"terminals_never_attached": 1, "terminal_time_ms": 24000, "terminal_time_lost_ms": 300,
                  "terminal_time_stalled_ms": 7000, "stall_limit_ms": 6000},
                 {"terminals_never_attached": 0, "terminal_time_ms": 24000, "terminal_time_lost_ms": 20,
                  "terminal_time_stalled_ms": 0, "stall_limit_ms": 5000}]
        summed = {"terminals_never_attached": 1, "terminal_time_ms": 48000, "terminal_time_lost_ms": 320,
                  "terminal_time_stalled_ms": 7000, "stall_limit_ms": 6000}
        # (case, each driver's affinity, the merged one or None for none)
        cases = [("one placement", [{"cores": 4, "cpus": "0-3"}] * 2, {"cores": 4, "cpus": "0-3"}),
                 ("a placement each", [{"cores": 4, "cpus": "0-3"}, {"cores": 4, "cpus": "4-7"}], None)]
        for case, affinities, want in cases:
            with self.subTest(case):
                docs = [copy.deepcopy(d) for d in (a, b)]
                for d, t, affinity in zip(docs, times, affinities):
                    d.setdefault("failures", {"total": 0, "groups": []}).update(t)
                    d["affinity"] = affinity
                tool("merge", save("own1.json", docs[0]), save("own2.json", docs[1]), "-o", out("own.json"))
                merged = load("own.json")
                self.assertEqual(summed, {k: merged["failures"].get(k) for k in summed})
                self.assertEqual(want, merged.get("affinity"))
                self.assertEqual(0, validate("derozev-result.schema.json", out("own.json")).returncode)
                tool("page", out("own.json"), "-o", out("own.html"))
                with open(out("own.html"), encoding="utf-8") as f:
                    self.assertTrue("7.00 s of terminal time in stalled calls (beyond 6.00 s), 14.58 %" in f.read(),
                                    "no stalled time on the merged page")

    def test_results_that_are_not_slices_of_one_run_are_refused(self):
        a, b = load("slice1.json"), load("slice2.json")
        def other(name, doc):
            return save(name, doc)
        def changed(doc, change):
            doc = copy.deepcopy(doc)
            change(doc)
            return doc
        # (case, the files to merge, the refusal or None, lines a --force merge must show)
        cases = [
            ("the same file twice", [out("slice1.json"), out("slice1.json")],
             "slice1.json: the same file as"),
            ("the same run under another name", [out("slice1.json"), other("copy.json", a)],
             "copy.json: the same run as"),
            ("a merged result with one of its own slices", [out("merged.json"), out("slice2.json")],
             "home warehouses 5-8 are also those of"),
            ("intervals overlapping by less than half",
             [out("slice1.json"), other("late.json", shifted(b, 50))],
             "late.json: its measurement interval overlaps"),
            ("intervals that never overlapped",
             [out("slice1.json"), other("hour.json", shifted(b, 3600))],
             "hour.json: its measurement interval overlaps"),
            ("different modes",
             [out("slice1.json"), other("std.json", changed(b, lambda d: d.update(mode="standard")))],
             "std.json: mode standard differs"),
            ("different databases",
             [out("slice1.json"), other("db.json", changed(b, lambda d: d["engine"].update(
                 database_id="created 2026-12-21 08:00:00.0000, page size 8192")))],
             "db.json: database 'created 2026-12-21"),
            ("a database of unknown identity",
             [out("slice1.json"), other("unknown.json", changed(b, lambda d: d["engine"].update(
                 database_id="unknown")))],
             "unknown.json: the database's identity is unknown"),
            ("overlapping home warehouses",
             [out("slice1.json"), other("w4.json", changed(b, lambda d: d.update(
                 home_warehouses=[[4, 8]])))],
             "w4.json: home warehouses 4 are also those of"),
            ("different settings",
             [out("slice1.json"), other("w16.json", changed(b, lambda d: d["settings"].update(
                 warehouses=16)))],
             "w16.json: warehouses 16 differs"),
            # Accepted: half of the shorter interval overlaps.
            ("intervals overlapping by half", [out("slice1.json"), other("half.json", shifted(b, 39))],
             None),
            # --home-warehouses=1-4 and 5-8 leave -w at 1 in both: the recorded homes count.
            ("the split by --home-warehouses",
             [out("slice1.json"), other("split.json", changed(b, lambda d: d["settings"].update(
                 start_warehouse=1)))], None),
        ]
        for case, files, refusal in cases:
            with self.subTest(case):
                if os.path.exists(out("refused.json")):
                    os.remove(out("refused.json"))
                run = tool("merge", *files, "-o", out("refused.json"), check=False)
                if refusal is None:
                    self.assertEqual(0, run.returncode, run.stderr)
                    self.assertEqual("", run.stderr, "nothing to say")
                    continue
                self.assertEqual(3, run.returncode, run.stderr)
                self.assertEqual(1, len(run.stderr.splitlines()), run.stderr)
                self.assertIn(refusal, run.stderr)
                self.assertFalse(os.path.exists(out("refused.json")), "nothing written")
                # The page of several files merges them, and refuses the same.
                run = tool("page", *files, "-o", out("refused.html"), check=False)
                self.assertEqual(3, run.returncode, run.stderr)
                run = tool("merge", "--force", *files, "-o", out("forced.json"), check=False)
                self.assertEqual(0, run.returncode, run.stderr)
                lines = [line for line in run.stderr.splitlines() if "--force" in line]
                self.assertTrue(lines and lines[0].startswith("derozev-report: --force: merged anyway: "),
                                run.stderr)
                self.assertIn(refusal, lines[0])

    def test_version_1_results_merge_by_the_old_rule_with_a_line_saying_so(self):
        a, b = (save(f"v1-{n}", version1(load(n))) for n in ("slice1.json", "slice2.json"))
        run = tool("merge", a, b, "-o", out("v1-merged.json"))
        self.assertIn("v1-slice1.json: format version 1: no run id, mode or database identity; "
                      "home warehouses guessed by the -w rule", run.stderr)
        merged = load("v1-merged.json")
        self.assertEqual(load("merged.json")["measurement"]["tpmc"], merged["measurement"]["tpmc"])
        self.assertEqual([[1, 8]], merged["home_warehouses"], "-w1 -T4 and -w5 -T4 of -W8")
        self.assertEqual(0, validate("derozev-result.schema.json", out("v1-merged.json")).returncode)
        tool("page", a, "-o", out("v1-page.html"))
        with open(out("v1-page.html"), encoding="utf-8") as f:
            self.assertTrue("<td>not recorded (format version 1)</td>" in f.read(), "home warehouses")
        # The README's split written by an older driver: -w1 in both, a guess that overlaps.
        split = version1(load("slice2.json"))
        split["settings"]["start_warehouse"] = 1
        run = tool("merge", a, save("v1-split.json", split), "-o", out("v1-split-merged.json"))
        self.assertIn("home warehouses 1-4 are also those of", run.stderr)
        self.assertIn("(guessed by the -w rule of version 1)", run.stderr)
        # A version-1 result merged twice is refused too.
        run = tool("merge", a, save("v1-copy.json", version1(load("slice1.json"))), check=False)
        self.assertEqual(3, run.returncode, run.stderr)
        self.assertIn("the same run as", run.stderr)

    def test_a_load_result_is_paged_alone(self):
        load_result = os.path.join(ARGS.source, "tests", "report", "fixtures", "quarfill-result.json")
        for command in (["merge", out("slice1.json"), load_result], ["csv", load_result],
                        ["page", out("slice1.json"), load_result]):
            run = tool(*command, check=False)
            self.assertEqual(1, run.returncode, run.stderr)
            self.assertIn("quarfill-result.json: a quarfill-result document: 'page' reads it, alone",
                          run.stderr)

    def test_refusals_of_documents_that_are_not_results(self):
        with open(out("not-a-result.json"), "w") as f:
            f.write('{"format": "something else"}')
        run = tool("page", out("not-a-result.json"), check=False)
        self.assertEqual(1, run.returncode)
        self.assertIn("not a derozev-result document", run.stderr)


def broken(change=None, text=None):
    """The text of slice1.json changed: change(doc) edits the document, text(json) the text."""
    def make():
        doc = load("slice1.json")
        if change:
            change(doc)
        body = json.dumps(doc)
        return text(body) if text else body
    return make


def put(path, value):
    """Sets the member at path ("types.0.completed") of a document to value."""
    def change(doc):
        *parents, last = path.split(".")
        for key in parents:
            doc = doc[int(key)] if isinstance(doc, list) else doc[key]
        doc[int(last) if isinstance(doc, list) else last] = value
    return change


def drop(path):
    def change(doc):
        *parents, last = path.split(".")
        for key in parents:
            doc = doc[int(key)] if isinstance(doc, list) else doc[key]
        del doc[last]
    return change


class InputTest(unittest.TestCase):
    """Broken documents end in one line naming the file and the member, status 1."""

    CASES = [
        # (case, the document's text, what the line must name)
        ("format_version a string", broken(put("format_version", "1")), 'format_version: "1", this tool reads'),
        ("format_version true", broken(put("format_version", True)), "format_version: true"),
        ("format_version 3", broken(put("format_version", 3)), "format_version: 3"),
        ("NaN", broken(text=lambda t: t.replace('"tpmc": ', '"tpmc": NaN, "x": ', 1)),
         "NaN is not a number JSON knows"),
        ("Infinity", broken(text=lambda t: t.replace('"mqth": ', '"mqth": -Infinity, "x": ', 1)),
         "-Infinity is not a number JSON knows"),
        ("a number beyond a double", broken(text=lambda t: t.replace('"tpmc": ', '"tpmc": 1e999, "x": ', 1)),
         "1e999 is out of range"),
        ("a negative count", broken(put("types.0.completed", -5)), "types[0].completed: -5 is outside"),
        ("a negative tpmC", broken(put("measurement.tpmc", -1.5)), "measurement.tpmc: -1.5 is outside"),
        ("terminals 1e10", broken(put("settings.terminals", 1e10)),
         "settings.terminals: must be an integer, not a number"),
        ("terminals 10**10", broken(put("settings.terminals", 10 ** 10)),
         "settings.terminals: 10000000000 is outside 0 to 100,000"),
        ("terminals beyond the pooled cap", broken(put("settings.terminals", 100001)),
         "settings.terminals: 100001 is outside 0 to 100,000"),
        ("a version-1 document of the wrong shape",
         broken(lambda d: d.update(version1(d), settings=[1, 2])),
         "settings: must be an object, not an array"),
        ("a member missing", broken(drop("measurement.new_orders")),
         "measurement: member new_orders is missing"),
        ("a text for a number", broken(put("points.3.counts.payment", "900")),
         "points[3].counts.payment: must be an integer, not a string"),
        ("four types", broken(lambda d: d["types"].pop()), "types: 4 members, at least 5 needed"),
        ("types out of order", broken(lambda d: d["types"].reverse()), "types[0].key: 'stock_level'"),
        ("buckets that do not add up", broken(put("types.1.response_us.count", 1)),
         "types[1].response_us.count: the buckets do not add up to it"),
        ("too many buckets", broken(put("types.1.response_us.buckets", [[1, 1, 1]] * 4000)),
         "types[1].response_us.buckets: 4,000 members"),
        ("a bucket of two", broken(put("types.1.response_us.buckets", [[1, 1]])),
         "types[1].response_us.buckets[0]: must be an array of 3"),
        ("no run id", broken(drop("run_id")), "member run_id is missing"),
        ("a run id of the wrong form", broken(put("run_id", "../../etc")), "run_id: '../../etc' is not 32 hex digits"),
        ("an unknown mode", broken(put("mode", "fast")), "mode: must be one of back-to-back, standard"),
        ("home warehouses out of order", broken(put("home_warehouses", [[5, 8], [1, 4]])),
         "home_warehouses[1]: ranges must be ascending"),
        ("a home warehouse beyond -W", broken(put("home_warehouses", [[1, 9]])),
         "home_warehouses[0]: ranges must be ascending, apart and within 1 to settings.warehouses"),
        ("a time that is none", broken(put("measurement.started_at", "2026-13-45T99:00:00.000Z")),
         "measurement.started_at: '2026-13-45T99:00:00.000Z' is no time"),
        ("an extension that is no text", broken(put("settings.extensions.result", 7)),
         "settings.extensions.result: must be a string"),
        ("a compliance block of the wrong shape", broken(put("compliance", {"checks": 1})),
         "compliance.checks: must be an array, not an integer"),
        ("not UTF-8", lambda: b'{"format": "derozev-result\xff"}', "codec can't decode"),
        ("nested too deeply", lambda: "[" * 100000 + "]" * 100000, "nested too deeply"),
        ("an array", lambda: "[]", "not a derozev-result document"),
        ("empty", lambda: "", "Expecting value"),
    ]

    def test_broken_documents_are_refused_with_one_line(self):
        for case, make, member in self.CASES:
            with self.subTest(case):
                text = make()
                path = out("broken-input.json")
                with open(path, "wb") as f:
                    f.write(text if isinstance(text, bytes) else text.encode())
                for command in (["merge", path, out("slice2.json")], ["page", path]):
                    started = time.monotonic()
                    run = tool(*command, check=False)
                    self.assertLess(time.monotonic() - started, 20, "refused before any work")
                    self.assertEqual(1, run.returncode, f"{command[0]}: {run.stderr}")
                    self.assertNotIn("Traceback", run.stderr)
                    self.assertEqual([f"derozev-report: {path}: "],
                                     [line[:len(path) + 18] for line in run.stderr.splitlines()],
                                     run.stderr)
                    self.assertIn(member, run.stderr)
                    self.assertEqual("", run.stdout)

    def test_the_largest_values_the_driver_writes_are_read(self):
        # The limits are the schemas' (facts.schema.json), which the driver's
        # tables agree with (ConfigTest).
        for member, value in (("settings.terminals", 100000), ("settings.warehouses", 32767),
                              ("settings.response_steps", 100000),
                              ("settings.run_duration_ms", 2 ** 32 - 1)):
            with self.subTest(member):
                doc = load("slice1.json")
                put(member, value)(doc)
                tool("page", save("largest.json", doc), "-o", out("largest.html"))

    def test_one_beyond_the_largest_is_refused_by_the_tool_and_the_schema(self):
        # The tool's bounds and the schema's are one table (facts.schema.json):
        # what one refuses, the other does.
        for member, value in (("settings.warehouses", 32768), ("settings.response_steps", 100001),
                              ("settings.run_duration_ms", 2 ** 32),
                              ("types.0.response_us.buckets", [[i, i, 1] for i in range(3777)])):
            with self.subTest(member):
                doc = load("slice1.json")
                put(member, value)(doc)
                path = save("beyond.json", doc)
                run = tool("page", path, "-o", out("beyond.html"), check=False)
                self.assertEqual(1, run.returncode, run.stderr)
                self.assertIn(member.replace(".0.", "[0]."), run.stderr)
                run = validate("derozev-result.schema.json", path)
                self.assertEqual(1, run.returncode, run.stdout + run.stderr)

    def test_unknown_members_are_ignored(self):
        doc = load("slice1.json")
        doc["written_by_a_later_driver"] = {"anything": [1, "two"]}
        doc["types"][0]["later"] = None
        tool("page", save("later.json", doc), "-o", out("later.html"))


class OutputTest(unittest.TestCase):
    def test_comparison_has_ratios(self):
        a, b = load("slice1.json"), load("slice2.json")
        run = tool("compare", out("slice1.json"), out("slice2.json"), "-o", out("compare.html"))
        rows = {r[0]: r for r in (re.split(r"\s{2,}", line.strip()) for line in run.stdout.splitlines())}
        want = b["measurement"]["transactions"] / a["measurement"]["transactions"]
        self.assertEqual(f"{want:.3f}", rows["transactions"][-1])
        want = b["types"][0]["response_us"]["p99"] / a["types"][0]["response_us"]["p99"]
        self.assertEqual(f"{want:.3f}", rows["new order p99 ms"][-1])

    def test_csv_of_points_and_percentiles(self):
        tool("csv", out("slice1.json"), out("slice2.json"), "--points", out("points.csv"),
             "--percentiles", out("percentiles.csv"))
        with open(out("points.csv")) as f:
            points = list(csv.DictReader(f))
        a = load("slice1.json")
        self.assertEqual(len(a["points"]) + len(load("slice2.json")["points"]), len(points))
        self.assertEqual(a["points"][5]["mqth"], float(points[5]["mqth"]))
        with open(out("percentiles.csv")) as f:
            rows = list(csv.DictReader(f))
        self.assertEqual(10, len(rows))
        self.assertEqual(a["types"][1]["response_us"]["p99"] / 1000, float(rows[1]["p99_ms"]))


class OutputSafetyTest(unittest.TestCase):
    """Outputs go to a new file renamed over a regular one, never through a link,
    over a device, a FIFO or an input; a failed write leaves nothing behind."""

    def folder(self, name):
        d = out(os.path.join("outputs", name))
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(d)
        shutil.copyfile(out("slice1.json"), os.path.join(d, "in.json"))
        shutil.copyfile(out("slice2.json"), os.path.join(d, "s2.json"))
        with open(os.path.join(d, "decoy"), "w") as f:
            f.write("a file of someone else's\n")
        return d

    @staticmethod
    def snapshot(d):
        """Every entry of d with its kind and, for a regular file, its content."""
        state = {}
        for name in sorted(os.listdir(d)):
            st = os.lstat(os.path.join(d, name))
            content = None
            if stat.S_ISREG(st.st_mode):
                with open(os.path.join(d, name), "rb") as f:
                    content = f.read()
            state[name] = (stat.S_IFMT(st.st_mode), st.st_ino, content)
        return state

    def test_outputs_that_must_not_be_written_are_refused(self):
        def link_to_decoy(d): os.symlink(os.path.join(d, "decoy"), os.path.join(d, "x"))
        def hard_link(d): os.link(os.path.join(d, "in.json"), os.path.join(d, "x"))
        def fifo(d): os.mkfifo(os.path.join(d, "x"))
        def device(d): os.mknod(os.path.join(d, "x"), stat.S_IFCHR | 0o600, os.makedev(1, 3))
        def folder(d): os.mkdir(os.path.join(d, "x"))
        def sub(d): os.mkdir(os.path.join(d, "sub"))
        # (case, prepare the folder, arguments ({} the folder), what the line says)
        cases = [
            ("-o the input", None, ["page", "{}/in.json", "-o", "{}/in.json"],
             "{}/in.json: the same file as {}/in.json"),
            ("-o the input by another path", sub, ["page", "{}/in.json", "-o", "{}/sub/../in.json"],
             "the same file as {}/in.json"),
            ("-o a hard link to the input", hard_link, ["page", "{}/in.json", "-o", "{}/x"],
             "{}/x: the same file as {}/in.json"),
            ("merge -o its second input", None, ["merge", "{}/in.json", "{}/s2.json", "-o", "{}/s2.json"],
             "{}/s2.json: the same file as"),
            ("-o a link to another file", link_to_decoy, ["page", "{}/in.json", "-o", "{}/x"],
             "{}/x: a symbolic link; not written through"),
            ("-o a FIFO", fifo, ["page", "{}/in.json", "-o", "{}/x"], "not a regular file (a FIFO)"),
            ("-o a device", device, ["page", "{}/in.json", "-o", "{}/x"],
             "not a regular file (a character device)"),
            ("-o a folder", folder, ["page", "{}/in.json", "-o", "{}/x"], "not a regular file (a folder)"),
            ("--points and --percentiles one file", None,
             ["csv", "{}/in.json", "--points={}/p.csv", "--percentiles={}/p.csv"],
             "{}/p.csv: the same file as {}/p.csv"),
            ("--percentiles the input, --points first", None,
             ["csv", "{}/in.json", "--points={}/p.csv", "--percentiles={}/in.json"],
             "{}/in.json: the same file as {}/in.json"),
            ("compare -o its base", None, ["compare", "{}/in.json", "{}/s2.json", "-o", "{}/in.json"],
             "the same file as"),
        ]
        for case, prepare, arguments, line in cases:
            with self.subTest(case):
                d = self.folder(str(cases.index((case, prepare, arguments, line))))
                if prepare:
                    prepare(d)
                before = self.snapshot(d)
                run = tool(*[a.replace("{}", d) for a in arguments], check=False)
                self.assertEqual(4, run.returncode, run.stderr)
                self.assertEqual(1, len(run.stderr.splitlines()), run.stderr)
                self.assertIn(line.replace("{}", d), run.stderr)
                self.assertEqual(before, self.snapshot(d), "nothing written, nothing left")

    def test_a_planted_partial_link_is_not_followed(self):
        d = self.folder("planted")
        for name in ("page.html.partial", ".page.html.tmp"):
            os.symlink(os.path.join(d, "decoy"), os.path.join(d, name))
        tool("page", f"{d}/in.json", "-o", f"{d}/page.html")
        with open(os.path.join(d, "decoy")) as f:
            self.assertEqual("a file of someone else's\n", f.read())
        st = os.lstat(os.path.join(d, "page.html"))
        self.assertTrue(stat.S_ISREG(st.st_mode))
        mask = os.umask(0)
        os.umask(mask)
        self.assertEqual(0o666 & ~mask, stat.S_IMODE(st.st_mode), "the mode of any new file")
        self.assertEqual([".page.html.tmp", "decoy", "in.json", "page.html", "page.html.partial",
                          "s2.json"], sorted(os.listdir(d)), "nothing left beside the page")

    def test_a_failed_write_keeps_the_old_file_and_leaves_nothing(self):
        d = self.folder("failed")
        target = os.path.join(d, "page.html")
        with open(target, "w") as f:
            f.write("the page of last week\n")
        before = self.snapshot(d)
        # A page is some 100 KB; the file size limit stops the write at 4 KB.
        limit = lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))
        run = subprocess.run([sys.executable, os.path.join(ARGS.source, "report", "derozev-report"),
                              "page", f"{d}/in.json", "-o", target], capture_output=True, text=True,
                             timeout=120, preexec_fn=limit)
        self.assertEqual(4, run.returncode, run.stderr)
        self.assertRegex(run.stderr, rf"^derozev-report: {re.escape(target)}: File too large; not written\n$")
        self.assertEqual(before, self.snapshot(d))
        # Without the limit the old file is replaced whole.
        tool("page", f"{d}/in.json", "-o", target)
        with open(target) as f:
            self.assertTrue(f.read().startswith("<!DOCTYPE html>"))


class ChartCollector(html.parser.HTMLParser):
    """The charts of a page (svg class="chart") and their data marks (class "datum")."""

    def __init__(self):
        super().__init__()
        self.charts, self.current, self.scripts = {}, None, 0

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        classes = (attrs.get("class") or "").split()
        if tag == "svg" and "chart" in classes:
            self.current = attrs.get("data-chart")
            self.charts[self.current] = 0
        elif self.current is not None and "datum" in classes:
            self.charts[self.current] += 1
        if tag == "script" and attrs.get("type") != "application/json":
            self.scripts += 1

    def handle_endtag(self, tag):
        if tag == "svg":
            self.current = None


def render(page, screenshot):
    """The DOM after load and the console lines of chromium, plus a screenshot."""
    chromium = shutil.which("chromium")
    if chromium is None:
        raise AssertionError("chromium is missing: apt-get install chromium (test.sh installs it)")
    profile = out("chromium-profile")
    flags = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", f"--user-data-dir={profile}",
             "--enable-logging=stderr", "--v=0", "--hide-scrollbars", "--window-size=1100,3400",
             # Nothing leaves the machine, whatever the page asks for.
             "--host-resolver-rules=MAP * ~NOTFOUND"]
    if os.geteuid() == 0:
        flags.append("--no-sandbox")  # chromium refuses root without it
    url = "file://" + os.path.abspath(page)
    shutil.rmtree(profile, ignore_errors=True)
    dom = subprocess.run([chromium] + flags + ["--dump-dom", url], capture_output=True, text=True,
                         timeout=120)
    shutil.rmtree(profile, ignore_errors=True)
    shot = subprocess.run([chromium] + flags + [f"--screenshot={screenshot}", url],
                          capture_output=True, text=True, timeout=120)
    shutil.rmtree(profile, ignore_errors=True)
    console = [line for line in (dom.stderr + shot.stderr).splitlines() if ":CONSOLE" in line]
    return dom.stdout, console


def check_page(test, page, screenshot, charts):
    """Renders page; it must log nothing and show each of charts with data. The DOM."""
    dom, console = render(page, screenshot)
    test.assertEqual([], console, "the page logged to the console (script errors, failed loads)")
    collector = ChartCollector()
    collector.feed(dom)
    test.assertEqual(sorted(charts), sorted(collector.charts), "charts of the page")
    for name, marks in collector.charts.items():
        test.assertGreater(marks, 0, f"chart {name} has no data")
    with open(screenshot, "rb") as f:
        test.assertEqual(b"\x89PNG", f.read(4), "screenshot")
    return dom


class PageTest(unittest.TestCase):
    def check_page(self, page, screenshot, charts):
        return check_page(self, page, screenshot, charts)

    def test_page_of_merged_slices_in_a_browser(self):
        tool("page", out("slice1.json"), out("slice2.json"), "-o", out("page.html"))
        dom = self.check_page(out("page.html"), out("page.png"),
                              ["mqth", "percentiles", "distribution", "mix"])
        self.assertTrue("10,799.73" in dom, "the system's tpmC")
        self.assertIn('class="ramp-up"', dom)
        self.assertTrue("update conflicts with concurrent update" in dom, "the failures block")
        self.assertTrue("&lt;i&gt;client-b&lt;/i&gt;" in dom, "a host name is text, not markup")

    def test_page_of_a_standard_run_shows_its_mode_and_compliance(self):
        tool("page", out("standard.json"), "-o", out("standard.html"))
        dom = self.check_page(out("standard.html"), out("standard.png"),
                              ["mqth", "percentiles", "distribution", "mix"])
        doc = load("standard.json")
        self.assertIn("standard mode", dom)
        self.assertIn("<h2>Compliance with the TPC-C limits</h2>", dom)
        self.assertIn(doc["deferred_delivery"]["line"], dom)
        self.assertIn(doc["compliance"]["verdict_line"], dom)
        self.assertIn("&lt;= 12.86", dom)
        # The first cards, before any section: the verdicts in the console's words.
        first = dom[:dom.index("<h2>")]
        self.assertIn('<div class="verdicts">', first)
        self.assertIn(html.escape(doc["compliance"]["verdict_line"]), first)
        if "audit" in doc:
            self.assertIn(f'Audit verdict: {doc["audit"]["verdict"]}', first)
            self.assertNotIn("Audit passed", dom)
        # A copy untrusted, with figures left to a system audit, shows both
        # as the console printed them; amounts read in the console's units.
        doc["trust"] = {"other_cpu_percent": 40.3, "steal_percent": 0.0,
                        "other_cpu_limit_percent": 10, "steal_limit_percent": 2,
                        "trusted": False, "cpu_ticks": 4508, "kit_processes": 1,
                        "local_server": "none"}
        doc["audit"] = {"passed": True, "verdict": "holds", "warehouses": "1",
                        "tables_read": False, "tables_reason": "--audit-tables=no",
                        "left_to_system_audit": ["c_delivery_cnt", "s_ytd"],
                        "checks": [{"name": "amounts delivered", "passed": True,
                                    "detail": "database 923598845, driver 923598845, unknown "
                                              "outcome up to +0/-0 (cents): holds"}]}
        tool("page", save("untrusted.json", doc), "-o", out("untrusted.html"))
        with open(out("untrusted.html"), encoding="utf-8") as f:
            page = f.read()
        first = page[:page.index("<h2>")]
        for line in ("Trust warning: other processes used 40.3 % of the machine's CPU and 0.0 % "
                     "was stolen in the measurement interval (above 10 % or 2 %): the figure may "
                     "not repeat",
                     "Left to a system audit (--audit-tables=no): C_DELIVERY_CNT growth, S_YTD growth",
                     "Audit verdict: holds"):
            self.assertIn(html.escape(line), first)
        self.assertIn("database 9235988.45, driver 9235988.45, unknown outcome up to +0.00/-0.00: "
                      "holds", page)
        run = tool("compare", out("slice1.json"), out("standard.json"))
        self.assertIn("differs: mode: back-to-back | standard\n", run.stdout)

    def test_a_type_without_transactions_says_so_instead_of_figures(self):
        doc = load("slice1.json")
        doc["types"][4].update(completed=0, rolled_back=0, note="no transactions")
        tool("page", save("empty-type.json", doc), "-o", out("empty-type.html"))
        with open(out("empty-type.html"), encoding="utf-8") as f:
            page = f.read()
        # Both tables of the types, the percentiles' and the report's.
        self.assertEqual(2, page.count('<td class="n">no transactions</td>'))
        self.assertIn('stock level</td><td class="n">no transactions</td>', page)

    def test_hand_off_stands_beside_the_trust_figure_with_a_warning_where_it_is_slow(self):
        for across, slow in ((9.0, False), (43.7, True)):
            doc = load("slice1.json")
            doc["machine"]["hand_off"] = {
                "same_cpu_us": 3.85, "same_cpu_round_trips": 30000, "first_cpu": 0,
                "across_cpus_us": across, "across_cpus_round_trips": 3000, "second_cpu": 14,
                "ratio": across / 3.85, "slow_limit_ratio": 4, "slow": slow, "probe_ms": 250}
            tool("page", save("hand-off.json", doc), "-o", out("hand-off.html"))
            with open(out("hand-off.html"), encoding="utf-8") as f:
                page = f.read()
            self.assertIn(f"{across:.1f} \u00b5s a round trip across CPUs 0 and 14, 3.9 \u00b5s on one",
                          page)
            self.assertEqual(slow, "sessions of one database will not scale on this machine" in page)

    def test_page_of_a_load_in_a_browser(self):
        path = os.path.join(ARGS.source, "tests", "report", "fixtures", "quarfill-result.json")
        tool("page", path, "-o", out("load.html"))
        dom = self.check_page(out("load.html"), out("load.png"), ["load"])
        for text in ("quarfill load of 2026-12-22 10:00 UTC", "2,096,036", "51,248", "ORDER_LINE",
                     "1,199,992", "32,101", "Engine and database after the load", "parts (--parts)"):
            self.assertIn(text, dom)

    def test_comparison_page_in_a_browser(self):
        tool("compare", out("slice1.json"), out("slice2.json"), "-o", out("compare.html"))
        self.check_page(out("compare.html"), out("compare.png"), ["mqth", "percentiles"])

def copy_database(name):
    copy = out(name)
    shutil.copyfile(ARGS.database, copy)
    return copy


def derozev(arguments, env=None, cpus=None):
    """derozev with arguments started, its output (standard error joined) in a pipe; pinned to
    the processors cpus when given."""
    pin = (lambda: os.sched_setaffinity(0, cpus)) if cpus else None
    return subprocess.Popen([ARGS.derozev] + arguments, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, env=env, preexec_fn=pin)


def console_table(output, heading, columns):
    """The rows of a tab-separated table of the console report after heading, by type name."""
    rows = {}
    lines = output.split(heading + "\n", 1)[1].splitlines()[1:]
    for line in lines:
        cells = line.split("\t")
        if len(cells) != columns or cells[0] not in TYPE_NAMES_BY_KEY.values():
            break
        rows[cells[0]] = cells[1:]
    return rows


TYPE_NAMES_BY_KEY = {"new_order": "new order", "payment": "payment", "order_status": "order status",
                     "delivery": "delivery", "stock_level": "stock level"}
POINT_LINE = re.compile(r"Measurement point ([0-9]+), time = ([0-9.]+), MQTh = ([0-9.]+)")


class RunResultTest(unittest.TestCase):
    """Result files of real short runs of the built derozev."""

    @classmethod
    def setUpClass(cls):
        if not ARGS.derozev or not ARGS.database:
            raise unittest.SkipTest("needs --derozev and --database")
        os.makedirs(ARGS.output, exist_ok=True)
        cls.result_path = out("run.json")
        # Pinned to two of the processors the test may use, which the result must say.
        cls.cpus = sorted(os.sched_getaffinity(0))[:2]
        run = derozev(["-W1", "-T2", "--rampup-ms=1000", "--run-ms=4000", "--interval-ms=1000",
                       "-D" + copy_database("run.fdb"), "--result=" + cls.result_path,
                       "--engine-readings=on"],
                      cpus=cls.cpus)
        cls.output, _ = run.communicate(timeout=120)
        cls.status = run.returncode

    def test_result_of_a_run_validates_and_agrees_with_the_console(self):
        self.assertEqual(0, self.status, self.output)
        self.assertIn("\nRun verdict: completed\n", self.output)
        run = validate("derozev-result.schema.json", self.result_path)
        self.assertEqual(0, run.returncode, run.stdout + run.stderr)
        with open(self.result_path, encoding="utf-8") as f:
            doc = json.load(f)
        # The summary ends the output, with the result's own figures.
        summary = self.output[self.output.index(f"\nResult file: {self.result_path}\n\nSummary\n"):]
        page = self.result_path[:-len(".json")] + ".html"
        self.assertTrue(summary.endswith(
            f"  result:  {self.result_path}\n  page:    derozev-report page {self.result_path} -o {page}\n"),
            summary)
        m = doc["measurement"]
        self.assertIn(f"\n  tpmC:    {m['tpmc']:.2f} ({m['new_orders']} New-Orders in ", summary)
        self.assertIn("\n  verdict: completed, exit status 0\n", summary)
        self.assertIn(f"\n  audit:   {doc['audit']['verdict']} (warehouses ", summary)
        self.assertEqual(len(self.cpus), doc["affinity"]["cores"])
        expected = str(self.cpus[0]) if len(self.cpus) == 1 else (
            f"{self.cpus[0]}-{self.cpus[1]}" if self.cpus[1] == self.cpus[0] + 1
            else f"{self.cpus[0]}, {self.cpus[1]}")
        self.assertEqual(expected, doc["affinity"]["cpus"])
        # The hand-off probe ran on the processors the driver was given.
        h = doc["machine"]["hand_off"]
        self.assertEqual(self.cpus[0], h["first_cpu"])
        self.assertGreater(h["same_cpu_us"], 0)
        if len(self.cpus) > 1:
            self.assertEqual(self.cpus[1], h["second_cpu"])
            self.assertEqual(h["slow"], h["ratio"] > h["slow_limit_ratio"])
            self.assertEqual(h["slow"], "sessions of one database will not scale" in self.output)
        for when in ("start", "end"):
            self.assertEqual(3, len(doc["load_average"][when]))
        self.assertEqual("completed", doc["verdict"]["result"])
        self.assertEqual(("holds", True), (doc["audit"]["verdict"], doc["audit"]["passed"]))
        self.assertTrue(doc["audit"]["checks"] and all(c["passed"] for c in doc["audit"]["checks"]))
        self.assertEqual("embedded", doc["engine"]["connection"])
        self.assertEqual(1, doc["engine"]["warehouses"])
        m = doc["measurement"]
        self.assertIn(f"\nTPC-C Throughput: {m['tpmc']:.2f} tpmC\n", self.output)
        self.assertIn(f"\nTransactions (all types) completed during measurement interval: "
                      f"{m['transactions']}\n", self.output)

        mix = console_table(self.output, "Transaction Mix, in percent of total transactions", 3)
        times = console_table(self.output, "Response Times, in seconds", 5)
        failures = console_table(self.output, "Failures, in the measurement interval", 5)
        for t in doc["types"]:
            name = t["name"]
            self.assertEqual(int(mix[name][0]), t["completed"], name)
            self.assertEqual(t["completed"], t["response_us"]["count"], f"{name}: the fine histogram")
            self.assertEqual([int(failures[name][1]), int(failures[name][2])],
                             [t["failed"], t["rolled_back"]], name)
            r = t["report_s"]
            self.assertEqual(times[name], [f"{r[k]:.3f}" for k in ("p90", "min", "average", "max")],
                             name)
            # The fine histogram agrees with the report's millisecond extremes.
            self.assertAlmostEqual(t["response_us"]["max"] / 1e6, r["max"], delta=0.0011, msg=name)
            self.assertGreater(t["completed"], 0, name)

        points = [POINT_LINE.fullmatch(line) for line in self.output.splitlines()]
        points = [p.groups() for p in points if p]
        self.assertEqual(len(points), len(doc["points"]))
        for (index, time_s, mqth), p in zip(points, doc["points"]):
            self.assertEqual((int(index), time_s, mqth), (p["index"], f"{p['time_s']:.2f}",
                                                          f"{p['mqth']:.2f}"))
        self.assertTrue(doc["points"][0]["ramp_up"])
        measured = [p for p in doc["points"] if not p["ramp_up"]]
        self.assertEqual(3, len(measured))
        self.assertEqual(m["new_orders"], sum(p["counts"]["new_order"] for p in measured))
        # Transactions that ended after the last point count in the types, not in a point.
        for key in TYPE_NAMES_BY_KEY:
            self.assertLessEqual(sum(p["counts"][key] for p in measured),
                                 doc["types"][list(TYPE_NAMES_BY_KEY).index(key)]["completed"])

    def test_points_carry_their_latency_readings_and_seconds(self):
        self.assertEqual(0, self.status, self.output)
        with open(self.result_path, encoding="utf-8") as f:
            doc = json.load(f)
        self.assertEqual({"mode": "on", "state": "reading"},
                         {k: doc["readings"][k] for k in ("mode", "state")})
        previous = None
        for p in doc["points"]:
            for key in TYPE_NAMES_BY_KEY:
                x = p["latency_us"][key]
                self.assertEqual(p["counts"][key], x["count"], (p["index"], key))
                if x["count"]:
                    self.assertTrue(0 < x["p50"] <= x["p90"] <= x["p99"] <= x["max"], x)
            e = p["engine"]
            self.assertIsNotNone(e, p)
            # The database changes under the run: New-Orders insert rows, Payments
            # change them (a busy machine may see a point without either), and
            # every reading is a transaction of its own.
            if p["counts"]["new_order"]:
                self.assertGreater(e["record_inserts"], 0, p)
            if p["counts"]["payment"]:
                self.assertGreater(e["record_updates"], 0, p)
            self.assertGreater(e["page_fetches"], 0, p)
            if previous is not None:
                self.assertGreater(e["next_transaction"], previous["next_transaction"], p)
            previous = e
            self.assertLessEqual(sum(p["cpu_percent"].values()), 100.0001)
            # The file lies on this machine's disk.
            self.assertIsInstance(p["disk"], dict, doc["readings"])
        seconds = doc["per_second"]["counts"]
        keys = list(TYPE_NAMES_BY_KEY)
        self.assertEqual(keys, doc["per_second"]["types"])
        # The seconds hold every recorded transaction, also those after the last point.
        for t, key in enumerate(keys):
            self.assertLessEqual(sum(p["counts"][key] for p in doc["points"]), sum(c[t] for c in seconds))
        # The CSV has them (the page: test_page_of_a_run_in_a_browser).
        tool("csv", self.result_path, "--points", out("run-points.csv"), "--seconds",
             out("run-seconds.csv"))
        with open(out("run-points.csv")) as f:
            rows = list(csv.DictReader(f))
        p = doc["points"][1]
        self.assertAlmostEqual(p["latency_us"]["new_order"]["p90"] / 1000,
                               float(rows[1]["new_order_p90_ms"]), places=3)
        self.assertEqual(p["engine"]["page_reads"], int(rows[1]["engine_page_reads"]))
        with open(out("run-seconds.csv")) as f:
            rows = list(csv.DictReader(f))
        self.assertEqual([str(c) for c in seconds[0]], [rows[0][k] for k in keys])

    def test_result_says_which_run_of_which_database_and_when(self):
        self.assertEqual(0, self.status, self.output)
        with open(self.result_path, encoding="utf-8") as f:
            doc = json.load(f)
        self.assertEqual(2, doc["format_version"])
        self.assertRegex(doc["run_id"], "^[0-9a-f]{32}$")
        self.assertEqual("back-to-back", doc["mode"])
        self.assertEqual([[1, 1]], doc["home_warehouses"])
        # The engine's own identity of the file: its creation time and page size.
        row = isql(out("run.fdb"), "select mon$creation_date as created, mon$page_size as page_size "
                                   "from mon$database;")
        created = re.search(r"CREATED +(.+)\n", row).group(1).strip()
        page_size = re.search(r"PAGE_SIZE +([0-9]+)", row).group(1)
        self.assertEqual(f"created {created}, page size {page_size}", doc["engine"]["database_id"])
        m = doc["measurement"]
        started, ended = (datetime.datetime.strptime(m[k], "%Y-%m-%dT%H:%M:%S.%fZ")
                          for k in ("started_at", "ended_at"))
        run_start = datetime.datetime.strptime(doc["started_at"], "%Y-%m-%dT%H:%M:%S.%fZ")
        self.assertAlmostEqual(m["end_s"] - m["start_s"], (ended - started).total_seconds(), delta=0.002)
        self.assertAlmostEqual(m["start_s"], (started - run_start).total_seconds(), delta=0.002)

    def test_result_of_a_standard_run_carries_its_compliance_block(self):
        path = out("standard-run.json")
        run = derozev(["--standard", "--pace=0.002", "-W1", "--rampup-ms=500", "--run-ms=3000",
                       "--interval-ms=1000", "--delivery-file=" + out("standard-deliveries.jsonl"),
                       "-D" + copy_database("standard.fdb"), "--result=" + path])
        output, _ = run.communicate(timeout=120)
        self.assertEqual(0, validate("derozev-result.schema.json", path).returncode, output)
        deliveries = out("standard-deliveries.jsonl")
        check = validate("derozev-delivery.schema.json", deliveries)
        self.assertEqual(0, check.returncode, check.stdout)
        with open(deliveries, encoding="utf-8") as f:
            self.assertTrue(f.read().strip(), "the run delivered")
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
        self.assertEqual("standard", doc["mode"])
        self.assertEqual([[1, 1]], doc["home_warehouses"])
        self.assertEqual(10, doc["settings"]["terminals"])
        d = doc["deferred_delivery"]
        self.assertIn(f"\n{d['line']}\n", output)
        self.assertEqual(d["line"], f"Deferred delivery: {d['queued']} queued, {d['completed']} "
                                    f"completed, {d['within_80s']} within 80 s "
                                    f"({100 * d['within_80s'] / d['queued'] if d['queued'] else 0:.2f} %), "
                                    f"{d['failed']} failed, {d['not_completed']} not completed")
        c = doc["compliance"]
        lines = output.split("\nCompliance with the TPC-C limits\nCheck\tValue\tLimit\tVerdict\n", 1)[1]
        printed = lines.splitlines()[:len(c["checks"]) + 1]
        self.assertEqual(["\t".join((x["name"], x["value"], x["limit"], x["verdict"]))
                          for x in c["checks"]] + [c["verdict_line"]], printed)
        self.assertFalse(c["reportable"], "seconds, not two hours")
        run = tool("compare", self.result_path, path)
        self.assertIn("differs: mode: back-to-back | standard\n", run.stdout)

    def test_page_of_a_run_in_a_browser(self):
        self.assertEqual(0, self.status, self.output)
        tool("page", self.result_path, "-o", out("run.html"))
        # With the readings, latency over time and throughput per second.
        dom = check_page(self, out("run.html"), out("run.png"),
                         ["mqth", "percentiles", "distribution", "mix", "throughput", "latency-p90",
                          "latency-p99"] + [f"reading-{n}" for n in (
                              "transactions", "pages", "fetches", "garbage", "records", "memory",
                              "cpu", "disk")])
        self.assertIn('class="ramp-up"', dom)
        self.assertIn("<h2>The engine and the machine at every point</h2>", dom)

    def test_two_runs_merged_are_refused_as_runs_that_did_not_run_together(self):
        # Runs one after the other, not slices of one run: each has its id and its interval.
        interrupted = out("interrupted.json")
        if not os.path.exists(interrupted):
            self.skipTest("needs the interrupted run's result")
        with open(interrupted, encoding="utf-8") as f:
            other = json.load(f)
        with open(self.result_path, encoding="utf-8") as f:
            self.assertNotEqual(json.load(f)["run_id"], other["run_id"])
        run = tool("merge", self.result_path, interrupted, check=False)
        self.assertEqual(3, run.returncode, run.stderr)

    def test_an_interrupted_run_leaves_a_result_saying_so(self):
        path = out("interrupted.json")
        run = derozev(["-W1", "-T2", "-R1", "-r0", "--interval-ms=500",
                       "-D" + copy_database("interrupted.fdb"), "--result=" + path])
        time.sleep(2.5)
        run.send_signal(signal.SIGINT)
        output, _ = run.communicate(timeout=60)
        self.assertEqual(128 + signal.SIGINT, run.returncode, output)
        self.assertEqual(0, validate("derozev-result.schema.json", path).returncode)
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
        self.assertEqual("interrupted", doc["verdict"]["result"])
        self.assertEqual(130, doc["verdict"]["exit_status"])
        self.assertRegex(doc["verdict"]["reasons"][0], r"^stopped by SIGINT at time [0-9.]+$")
        self.assertGreater(doc["types"][0]["completed"], 0)

    def test_engine_facts_through_a_server(self):
        server = out("server")
        script = os.path.join(ARGS.source, "tests", "support", "private_server.sh")
        # Away from 3050 and from the ports of the driver tests' servers.
        port = str(test_ports.private_port(5))
        subprocess.run([script, "start", server, port], check=True, timeout=120)
        try:
            with open(os.path.join(server, "password")) as f:
                password = f.read()
            env = dict(os.environ, ISC_USER="SYSDBA", ISC_PASSWORD=password)
            path = out("remote.json")
            run = derozev(["-W1", "-T1", "-r0", "--run-ms=2000", "--interval-ms=1000",
                           f"-Dlocalhost/{port}:" + copy_database("remote.fdb"),
                           "--result=" + path], env=env)
            output, _ = run.communicate(timeout=120)
        finally:
            subprocess.run([script, "stop", server], timeout=120)
        self.assertEqual(0, run.returncode, output)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        self.assertNotIn(password, text, "the password stays out of the result")
        e = json.loads(text)["engine"]
        # The server of this machine is the kit's own, not another process.
        self.assertEqual("found", json.loads(text)["trust"]["local_server"])
        self.assertEqual("remote", e["connection"])
        self.assertTrue(e["protocol"].startswith("TCP"), e["protocol"])
        self.assertEqual(out("remote.fdb"), e["database_file"])
        # The server of this machine shows its root: its settings are read from there.
        self.assertEqual(os.path.join(server, "root"), e["config_root"])
        self.assertIn(f"RemoteServicePort = {port}", e["settings"])
        self.assertNotEqual("unknown", e["gc_policy"]["source"])
        self.assertEqual(1, e["warehouses"])
        # The same database through a server and embedded, by another path: one identity.
        with open(self.result_path, encoding="utf-8") as f:
            embedded = json.load(f)["engine"]
        self.assertNotEqual(embedded["database"], e["database"])
        self.assertEqual(embedded["database_id"], e["database_id"])


def isql(database, sql):
    """The output of sql run by isql-fb against database (list mode)."""
    run = subprocess.run(["isql-fb", "-q", "-b", database], input="set list on;\n" + sql,
                         capture_output=True, text=True, timeout=120)
    if run.returncode != 0:
        raise AssertionError(f"isql-fb: {run.stdout}{run.stderr}")
    return run.stdout


def create_database(name):
    path = out(name)
    if os.path.exists(path):
        os.remove(path)
    subprocess.run([os.path.join(ARGS.source, "database", "create.sh"), path], check=True,
                   capture_output=True, timeout=120)
    return path


class LoadResultTest(unittest.TestCase):
    """Result files of real tiny loads of the built quarfill."""

    def setUp(self):
        if not ARGS.quarfill:
            self.skipTest("needs --quarfill")
        os.makedirs(ARGS.output, exist_ok=True)

    def quarfill(self, arguments, result):
        run = subprocess.run([ARGS.quarfill] + arguments + ["--result=" + result],
                             capture_output=True, text=True, timeout=300)
        with open(result, encoding="utf-8") as f:
            text = f.read()
        self.assertEqual(0, validate("quarfill-result.schema.json", result).returncode)
        return run, text, json.loads(text)

    def test_progress_against_the_whole_load_on_standard_error(self):
        database = create_database("progress.fdb")
        run, _, doc = self.quarfill(["-c1", "-W1", "--progress-ms=5", "-D" + database],
                                    out("progress.json"))
        self.assertEqual(0, run.returncode, run.stdout)
        line = re.compile(r"Load progress: ([0-9.]+) % \(([0-9]+) of ([0-9]+) rows\) in [0-9]+ s, "
                          r"(about [0-9]+ (s|min [0-9]+ s) left|time left unknown)")
        lines = run.stderr.splitlines()
        # A slow hand-off on this machine adds the loader's last line, after the progress.
        if lines and lines[-1].startswith("Hand-off warning: sessions of one database will not "
                                          "scale on this machine: see "):
            lines.pop()
        self.assertTrue(lines, "no progress line")
        stored = 0
        for text in lines:
            m = line.fullmatch(text)
            self.assertIsNotNone(m, text)
            rows, whole = int(m.group(2)), int(m.group(3))
            # Tiny, one warehouse: 100 items, 111 warehouse rows, 600 customer
            # rows and 300 orders with about 3000 lines and 300 new orders.
            self.assertEqual(max(rows, 100 + 111 + 600 + 300 * 11 + 300), whole, text)
            self.assertLessEqual(stored, rows, text)
            self.assertLessEqual(rows, doc["rows"], text)
            stored = rows
        # The specified lines stay on standard output, untouched.
        self.assertNotIn("Load progress", run.stdout)

    def test_a_result_that_cannot_be_written_is_no_success(self):
        database = create_database("unwritten.fdb")
        result = out("unwritten.json")
        shutil.rmtree(result, ignore_errors=True)
        run = subprocess.Popen([ARGS.quarfill, "-c1", "-W1", "--progress-ms=5", "-D" + database,
                                "--result=" + result],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        # Under way: its path turns into a folder.
        run.stderr.readline()
        os.mkdir(result)
        stdout, _ = run.communicate(timeout=300)
        self.assertEqual(1, run.returncode, stdout)
        self.assertNotIn("completed successfully", stdout)
        self.assertRegex(stdout, rf"\nResult file not written: {re.escape(result)} is a folder\n\n"
                                 r"TPC-C load completed in [0-9.]+ seconds, its result file not "
                                 r"written\.\n$")

    def test_rows_of_every_table_are_those_in_the_database(self):
        database = create_database("load.fdb")
        run, text, doc = self.quarfill(["-c1", "-W2", "--parts=2", "-Psecret", "-D" + database],
                                       out("load.json"))
        self.assertEqual(0, run.returncode, run.stdout)
        self.assertTrue(run.stdout.endswith(f"\nResult file: {out('load.json')}\n"), run.stdout)
        self.assertNotIn("secret", text)
        self.assertIn("-P(hidden)", doc["command_line"])
        self.assertEqual({"result": "completed", "failed_groups": [], "exit_status": 0}, doc["status"])
        self.assertEqual({"parts": "2", "result": out("load.json")}, doc["settings"]["extensions"])
        self.assertEqual("tiny", doc["settings"]["scale"])
        names = [t["name"] for t in doc["tables"]]
        self.assertEqual(["ITEM", "WAREHOUSE", "DISTRICT", "STOCK", "CUSTOMER", "HISTORY", "ORDERS",
                          "NEW_ORDER", "ORDER_LINE"], names)
        counts = isql(database, "".join(f"select count(*) as {n} from {n};\n" for n in names))
        for t in doc["tables"]:
            self.assertRegex(counts, rf"\n?{t['name']} +{t['rows']}\n", t["name"])
            self.assertGreater(t["seconds"], 0, t["name"])
            self.assertAlmostEqual(t["rows"] / t["seconds"], t["rows_per_second"], delta=1e-6)
        self.assertEqual(sum(t["rows"] for t in doc["tables"]), doc["rows"])
        self.assertRegex(run.stdout, rf"\nTPC-C load completed successfully in {doc['seconds']:.3f} seconds\.\n")
        self.assertEqual(2, doc["engine"]["warehouses"])
        self.assertRegex(doc["engine"]["database_id"], r"^created [0-9-]{10} [0-9:.]+, page size [0-9]+$")
        # Its page, in a browser.
        tool("page", out("load.json"), "-o", out("load.html"))
        dom = check_page(self, out("load.html"), out("load.png"), ["load"])
        for t in doc["tables"]:
            self.assertIn(f'<td class="">{t["name"]}</td>', dom)
            self.assertIn(f'{t["rows"]:,}', dom)
        self.assertIn(doc["engine"]["database_id"], dom)

    def test_a_failed_load_says_which_group_failed(self):
        database = create_database("failed.fdb")
        isql(database, "create exception e_refused 'row refused by the test'; commit;\n"
                       "set term ^ ;\ncreate trigger t_refuse for stock before insert as begin "
                       "if (new.s_i_id = 48) then exception e_refused; end^\nset term ; ^\ncommit;")
        run, _, doc = self.quarfill(["-c1", "-W1", "-twarehouse", "-b7", "-D" + database],
                                    out("failed.json"))
        self.assertEqual(1, run.returncode, run.stdout)
        self.assertEqual({"result": "failed", "failed_groups": ["warehouse"], "exit_status": 1},
                         doc["status"])
        self.assertEqual(["WAREHOUSE", "DISTRICT", "STOCK"], [t["name"] for t in doc["tables"]])
        # Rows stored: the stock rows ride sixteen to a message and every batch
        # point sends its message, so the failed message held rows 43 to 49;
        # the rows of the messages before it, 42, are those the batch point
        # of row 42 committed.
        self.assertEqual([1, 0, 42], [t["rows"] for t in doc["tables"]])


class SystemAuditTest(unittest.TestCase):
    """derozev --audit-read before and after two drivers that ran at once on
    slices of a two-warehouse database through a private server (remote
    Payments and remote supply lines reach the other's warehouse, so neither
    audit can compare the customers and the stock), and derozev-report
    system-audit over their results: it holds on a database as loaded, and
    fails on the figure a tampered procedure leaves alone."""

    @classmethod
    def setUpClass(cls):
        if not ARGS.derozev or not ARGS.quarfill:
            raise unittest.SkipTest("needs --derozev and --quarfill")
        os.makedirs(ARGS.output, exist_ok=True)
        cls.loaded = create_database("two.fdb")
        subprocess.run([ARGS.quarfill, "-W2", "--parts=2", "-D" + cls.loaded], check=True,
                       capture_output=True, timeout=300)
        subprocess.run([os.path.join(ARGS.source, "database", "finish.sh"), cls.loaded],
                       check=True, capture_output=True, timeout=300)
        cls.server = out("audit-server")
        cls.script = os.path.join(ARGS.source, "tests", "support", "private_server.sh")
        # Away from 3050, from the driver tests' servers and from RunResultTest's.
        cls.port = str(test_ports.private_port(6))
        subprocess.run([cls.script, "start", cls.server, cls.port], check=True, timeout=120)
        with open(os.path.join(cls.server, "password")) as f:
            cls.env = dict(os.environ, ISC_USER="SYSDBA", ISC_PASSWORD=f.read())

    @classmethod
    def tearDownClass(cls):
        subprocess.run([cls.script, "stop", cls.server], timeout=120)

    def run_system(self, name, tamper=None):
        database = out(name + ".fdb")
        shutil.copyfile(self.loaded, database)
        if tamper:
            isql(database, tamper)
        database = f"localhost/{self.port}:{database}"
        before, after = out(name + "-before.json"), out(name + "-after.json")
        read = derozev(["-W2", "-D" + database, "--audit-read=" + before], env=self.env)
        self.assertEqual(0, read.wait(timeout=120), read.communicate()[0])
        results = [out(f"{name}-driver{w}.json") for w in (1, 2)]
        drivers = [derozev(["-W2", "-T3", f"--home-warehouses={w}-{w}", "-r0", "--run-ms=3000",
                            "--interval-ms=1000", "-D" + database, "--result=" + r], env=self.env)
                   for w, r in zip((1, 2), results)]
        outputs = [d.communicate(timeout=120)[0] for d in drivers]
        read = derozev(["-W2", "-D" + database, "--audit-read=" + after], env=self.env)
        self.assertEqual(0, read.wait(timeout=120), read.communicate()[0])
        for path in (before, after):
            run = validate("derozev-audit-reading.schema.json", path)
            self.assertEqual(0, run.returncode, run.stdout + run.stderr)
        for path in results:
            run = validate("derozev-result.schema.json", path)
            self.assertEqual(0, run.returncode, run.stdout + run.stderr)
        return before, after, results, outputs

    def verdicts(self, run):
        return {line.split("\t")[0]: line.split("\t")[-1] for line in run.stdout.splitlines()
                if line.count("\t") == 4 and not line.startswith("Check\t")}

    def test_two_drivers_on_slices_add_up(self):
        before, after, results, outputs = self.run_system("system")
        for output in outputs:
            self.assertIn("\nLeft to a system audit (a slice of the warehouses): C_DELIVERY_CNT "
                          "growth, ", output)
            self.assertIn("\nAudit verdict: holds\n", output)
        sums = []
        for path in results:
            with open(path, encoding="utf-8") as f:
                sums += json.load(f)["audit"]["driver_sums"]
        # Both drivers touched the other's warehouse: remote Payments or lines.
        self.assertEqual([1, 1, 2, 2], sorted(e["warehouse"] for e in sums))
        run = tool("system-audit", before, after, *results, check=False)
        self.assertEqual(0, run.returncode, run.stdout + run.stderr)
        self.assertTrue(run.stdout.endswith("\nSystem audit verdict: holds\n"), run.stdout)
        verdicts = self.verdicts(run)
        self.assertEqual(32, len(verdicts), run.stdout)
        self.assertEqual({"holds"}, set(verdicts.values()), run.stdout)
        # One driver's figures missing: the other's cannot add up to the growth.
        run = tool("system-audit", before, after, results[0], check=False)
        self.assertEqual(5, run.returncode, run.stdout + run.stderr)
        self.assertEqual("mismatch", self.verdicts(run)["orders stored"])
        # The same result twice, and readings given the wrong way round, are refused.
        run = tool("system-audit", before, after, results[0], results[0], check=False)
        self.assertEqual(1, run.returncode, run.stderr)
        self.assertIn("the same run as", run.stderr)
        run = tool("system-audit", after, before, *results, check=False)
        self.assertEqual(1, run.returncode, run.stderr)
        # A reading of warehouses the database does not hold is refused.
        refused = out("system-w3.json")
        read = derozev([f"-W3", f"-Dlocalhost/{self.port}:{out('system.fdb')}",
                        "--audit-read=" + refused], env=self.env)
        output = read.communicate(timeout=120)[0]
        self.assertEqual(2, read.returncode, output)
        self.assertIn("the database holds 2 of the warehouses 1 to 3", output)
        self.assertFalse(os.path.exists(refused))
        # A reading of another database (the one loaded, embedded) is refused
        # against the readings and the results of this one, an input error.
        other = out("system-other.json")
        read = derozev(["-W2", "-D" + self.loaded, "--audit-read=" + other])
        self.assertEqual(0, read.wait(timeout=120), read.communicate()[0])
        for inputs in ((before, other, *results), (other, after, *results)):
            run = tool("system-audit", *inputs, check=False)
            self.assertEqual(1, run.returncode, run.stdout + run.stderr)
            self.assertRegex(run.stderr, r": database_file '[^']*', not [^ ]*'s '[^']*': readings "
                                         r"and results of another database\n$")

    def test_a_tampered_procedure_fails_its_figure(self):
        with open(os.path.join(ARGS.source, "database", "procedures.sql"), encoding="utf-8") as f:
            text = f.read()
        begin = text.index("CREATE PROCEDURE PAYMENT (")
        body = text[begin:text.index("\nEND^", begin) + 5]
        body = body.replace("C_YTD_PAYMENT = C_YTD_PAYMENT + :H_AMOUNT,", "", 1)
        before, after, results, outputs = self.run_system(
            "tampered", "SET TERM ^ ;\nALTER" + body[6:] + "\nSET TERM ; ^\ncommit;\n")
        for output in outputs:
            self.assertIn("\nAudit verdict: holds\n", output, "a slice's audit cannot see it")
        run = tool("system-audit", before, after, *results, check=False)
        self.assertEqual(5, run.returncode, run.stdout + run.stderr)
        self.assertTrue(run.stdout.endswith("\nSystem audit verdict: mismatch\n"), run.stdout)
        departures = {k: v for k, v in self.verdicts(run).items() if v != "holds"}
        self.assertEqual({"C_YTD_PAYMENT growth": "mismatch"}, departures, run.stdout)


# ---------------------------------------------------------------------------
# ACID results (derozev --acid --result=FILE): fixtures/derozev-acid.json is
# the document of a real run on the loaded database of one warehouse, its
# names made into markup to show that they stay text.


class AcidPageTest(unittest.TestCase):
    FIXTURE = "derozev-acid.json"

    def fixture(self):
        return os.path.join(ARGS.source, "tests", "report", "fixtures", self.FIXTURE)

    def test_acid_result_validates_and_broken_ones_do_not(self):
        run = validate("derozev-acid.schema.json", self.fixture())
        self.assertEqual(0, run.returncode, run.stdout + run.stderr)
        def verdict(d): d["tests"][0]["verdict"] = "maybe"
        def name(d): d["tests"][0]["name"] = "isolation-12"
        def status(d): d["exit_status"] = 6
        def no_port(d): del d["settings"]["server_port"]
        for fault in (verdict, name, status, no_port):
            with open(self.fixture(), encoding="utf-8") as f:
                doc = json.load(f)
            fault(doc)
            run = validate("derozev-acid.schema.json", save("broken-acid.json", doc))
            self.assertEqual(1, run.returncode, f"{fault.__name__} passed: {run.stdout}{run.stderr}")

    def test_page_of_acid_tests_in_a_browser(self):
        tool("page", self.fixture(), "-o", out("acid.html"))
        dom = check_page(self, out("acid.html"), out("acid.png"), [])
        self.assertIn("11 of 12 ACID tests passed.", dom)
        with open(self.fixture(), encoding="utf-8") as f:
            doc = json.load(f)
        for test in doc["tests"]:
            self.assertIn(f'<td class="">{test["name"]}</td><td class="">{test["clause"]}</td>', dom)
            self.assertIn(html.escape(test["observed"], quote=False), dom)
        self.assertIn("/data/tpcc/&lt;b&gt;one&lt;/b&gt;.fdb", dom)
        self.assertNotIn("<b>one</b>", dom)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--fixtures", required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("--derozev")
    parser.add_argument("--database")
    parser.add_argument("--quarfill")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
