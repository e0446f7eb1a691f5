#!/usr/bin/python3
"""Tests of the result documents and of report/derozev-report.

    report_test.py --source=DIR --fixtures=PROGRAM --output=DIR [unittest arguments]

PROGRAM (report_fixtures) writes made-up results through the driver's own
writer: two drivers on slices of one database and the result of their union.
The page is rendered by Debian's chromium in headless mode; the screenshots
stay in the output folder.
"""
import argparse
import copy
import csv
import html.parser
import importlib.machinery
import importlib.util
import io
import json
import os
import re
import shutil
import subprocess
import sys
import unittest

ARGS = None
PERCENTILE_KEYS = ["p50", "p90", "p95", "p99", "p99_9"]


def tool(*args, check=True):
    run = subprocess.run([sys.executable, os.path.join(ARGS.source, "report", "derozev-report")] +
                         list(args), capture_output=True, text=True, timeout=120)
    if check and run.returncode != 0:
        raise AssertionError(f"derozev-report {' '.join(args)}: {run.returncode}\n{run.stderr}")
    return run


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


def setUpModule():
    shutil.rmtree(ARGS.output, ignore_errors=True)
    os.makedirs(ARGS.output)
    subprocess.run([ARGS.fixtures, ARGS.output], check=True, timeout=60)
    tool("merge", out("slice1.json"), out("slice2.json"), "-o", out("merged.json"))


class DocumentTest(unittest.TestCase):
    def test_documents_validate_against_the_schemas(self):
        run = validate("derozev-result.schema.json", out("slice1.json"), out("slice2.json"),
                       out("union.json"), out("merged.json"))
        self.assertEqual(0, run.returncode, run.stdout + run.stderr)
        run = validate("quarfill-result.schema.json",
                       os.path.join(ARGS.source, "tests", "report", "fixtures", "quarfill-result.json"))
        self.assertEqual(0, run.returncode, run.stdout + run.stderr)

    def test_schema_refuses_broken_documents(self):
        def version(d): d["format_version"] = 2
        def empty_bucket(d): d["types"][0]["response_us"]["buckets"][0][2] = 0
        def four_types(d): d["types"].pop()
        def misspelt(d): d["measurement"]["tpmC"] = d["measurement"].pop("tpmc")
        def gc_source(d): d["engine"]["gc_policy"]["source"] = "guess"
        for fault in (version, empty_bucket, four_types, misspelt, gc_source):
            doc = load("slice1.json")
            fault(doc)
            run = validate("derozev-result.schema.json", save("broken.json", doc))
            self.assertEqual(1, run.returncode, f"{fault.__name__} passed: {run.stdout}{run.stderr}")

    def test_tool_percentiles_agree_with_the_driver(self):
        # The tool recomputes percentiles from the buckets by the driver's rule.
        path = os.path.join(ARGS.source, "report", "derozev-report")
        loader = importlib.machinery.SourceFileLoader("derozev_report", path)
        report = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
        loader.exec_module(report)
        for name in ("slice1.json", "slice2.json", "union.json"):
            for t in load(name)["types"]:
                h = report.Histogram(t["response_us"])
                for key, fraction in report.PERCENTILES:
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
        self.assertEqual("--note=caf\ufffd", merged["merged_from"][1]["command_line"][-1])
        self.assertEqual(["slice1.json", "slice2.json"], [x["file"] for x in merged["merged_from"]])

    def test_runs_that_are_not_slices_of_one_run_are_refused(self):
        other = load("slice2.json")
        other["settings"]["warehouses"] = 16
        run = tool("merge", out("slice1.json"), save("other.json", other), check=False)
        self.assertEqual(1, run.returncode)
        self.assertIn("warehouses", run.stderr)
        with open(out("not-a-result.json"), "w") as f:
            f.write('{"format": "something else"}')
        run = tool("page", out("not-a-result.json"), check=False)
        self.assertEqual(1, run.returncode)
        self.assertIn("not a derozev-result document", run.stderr)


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


class PageTest(unittest.TestCase):
    def check_page(self, page, screenshot, charts):
        dom, console = render(page, screenshot)
        self.assertEqual([], console, "the page logged to the console (script errors, failed loads)")
        collector = ChartCollector()
        collector.feed(dom)
        self.assertEqual(sorted(charts), sorted(collector.charts), "charts of the page")
        for name, marks in collector.charts.items():
            self.assertGreater(marks, 0, f"chart {name} has no data")
        with open(screenshot, "rb") as f:
            self.assertEqual(b"\x89PNG", f.read(4), "screenshot")
        return dom

    def test_page_of_merged_slices_in_a_browser(self):
        tool("page", out("slice1.json"), out("slice2.json"), "-o", out("page.html"))
        dom = self.check_page(out("page.html"), out("page.png"),
                              ["mqth", "percentiles", "distribution", "mix"])
        self.assertTrue("10,799.73" in dom, "the system's tpmC")
        self.assertIn('class="ramp-up"', dom)
        self.assertTrue("update conflicts with concurrent update" in dom, "the failures block")
        self.assertTrue("&lt;i&gt;client-b&lt;/i&gt;" in dom, "a host name is text, not markup")

    def test_comparison_page_in_a_browser(self):
        tool("compare", out("slice1.json"), out("slice2.json"), "-o", out("compare.html"))
        self.check_page(out("compare.html"), out("compare.png"), ["mqth", "percentiles"])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--fixtures", required=True)
    parser.add_argument("--output", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
