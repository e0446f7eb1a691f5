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
import html.parser
import importlib.machinery
import importlib.util
import io
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import time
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
        self.assertEqual(2, merged["failures"]["reconnections"])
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

    def test_comparison_page_in_a_browser(self):
        tool("compare", out("slice1.json"), out("slice2.json"), "-o", out("compare.html"))
        self.check_page(out("compare.html"), out("compare.png"), ["mqth", "percentiles"])

def copy_database(name):
    copy = out(name)
    shutil.copyfile(ARGS.database, copy)
    return copy


def derozev(arguments, env=None):
    """derozev with arguments started, its output (standard error joined) in a pipe."""
    return subprocess.Popen([ARGS.derozev] + arguments, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, env=env)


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
        run = derozev(["-W1", "-T2", "--rampup-ms=1000", "--run-ms=4000", "--interval-ms=1000",
                       "-D" + copy_database("run.fdb"), "--result=" + cls.result_path])
        cls.output, _ = run.communicate(timeout=120)
        cls.status = run.returncode

    def test_result_of_a_run_validates_and_agrees_with_the_console(self):
        self.assertEqual(0, self.status, self.output)
        self.assertIn("\nRun verdict: completed\n", self.output)
        self.assertTrue(self.output.endswith(f"\nResult file: {self.result_path}\n"), self.output[-300:])
        run = validate("derozev-result.schema.json", self.result_path)
        self.assertEqual(0, run.returncode, run.stdout + run.stderr)
        with open(self.result_path, encoding="utf-8") as f:
            doc = json.load(f)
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

    def test_page_of_a_run_in_a_browser(self):
        self.assertEqual(0, self.status, self.output)
        tool("page", self.result_path, "-o", out("run.html"))
        dom = check_page(self, out("run.html"), out("run.png"),
                         ["mqth", "percentiles", "distribution", "mix"])
        self.assertIn('class="ramp-up"', dom)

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
        port = str(20000 + (os.getpid() % 2000) * 8 + 5)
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
        self.assertEqual("", e["config_root"])
        self.assertEqual({"value": "unknown", "source": "unknown"}, e["gc_policy"])
        self.assertEqual(1, e["warehouses"])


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
        # Rows sent: 47 stock rows, of which the batch point of row 42 committed 42.
        self.assertEqual([1, 0, 47], [t["rows"] for t in doc["tables"]])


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
