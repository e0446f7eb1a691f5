#!/usr/bin/python3
"""Short end-to-end runs of the built derozev where its features meet.

    crossing_test.py --list
    crossing_test.py --source=DIR --derozev=PROGRAM --database=FDB --output=DIR ROW...

The table (ROWS) crosses the features: back-to-back and standard, no
ramp-up and a ramp-up, embedded and through a server of the row's own, one
driver and two drivers on slices of the database merged by derozev-report.
Each row runs for seconds on its own copy of a loaded database of two
warehouses (FDB) and must end with status 0, an audit that holds and result
documents that validate against the schema; the figures of the row's
result (the merged one for two drivers) must be those of the drivers'
transaction logs: the counts, the extremes and every percentile within one
bucket of the fine histogram, and for a merge a tpmC that is the drivers'
sum. The percentiles are computed here from the logs, not by the report
tool's code.

--list prints the rows' names, one a line; CTest makes one test of each.
"""
import argparse
import dataclasses
import itertools
import json
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from test_ports import free_port  # noqa: E402  (KIT_TEST_PORTS)
import unittest

ARGS = None

# The percentiles of the result, in thousandths, under their member names.
PERCENTILES = {"p50": 500, "p90": 900, "p95": 950, "p99": 990, "p99_9": 999}
TYPE_NAMES = ["new order", "payment", "order status", "delivery", "stock level"]
WAREHOUSES = 2

# Lines that merge may print for a proper split, each with why it is no
# fault of the row. A driver takes its measurement points one report
# interval apart from the end of its start-up (the audit's first reading,
# the attachments), and a phase ends at its first point at or after its
# deadline, so two drivers started together take different numbers of
# points when one starts up more slowly on a loaded machine; merge then
# merges the points that both have and says so. The tpmC and the
# percentiles come from the measurement interval, not from the points.
EXPECTED_MERGE_LINES = {
    r"derozev-report: the drivers took different numbers of points; the first [0-9]+ are merged":
        "start-ups of different lengths shift the points (no shared start time yet)",
}


# Faults of the kit that a row meets, each with the rows it touches, what it
# does and what the row checks instead until it is mended.
KNOWN_FAULTS = []


@dataclasses.dataclass(frozen=True)
class Row:
    """One run of the table: a value for each feature crossed.

    A new feature is a new column: a field here (with the value the rows had
    before it as its default), its values in COLUMNS, a word in name() and a
    line in arguments(), the command builder; possible() drops the
    combinations that cannot run. The checks apply to every row as they
    stand; a feature that changes what a run must show adds its check to
    CrossingTest.check_row under its own field. Pooled attachments, say:

        attachments: int = 0                  # the field: 0, one a terminal
        "attachments": (0, 2),                # in COLUMNS
        f"{self.attachments}_attachments"     # in name(), when not 0
        args += [f"--attachments={self.attachments}"] if self.attachments else []

    A value that the drivers of a row share (a common start time) is made
    once in run_row and handed to arguments().
    """
    standard: bool  # --standard with --pace, or back to back
    ramp_up: bool  # a ramp-up before the measurement interval, or none
    server: bool  # through a server of the row's own, or embedded
    drivers: int  # 1, or 2 on slices of the warehouses, merged
    attachments: int = 0  # 0, an attachment a terminal, or the terminals pooled over these

    def name(self):
        return "_".join([
            "standard" if self.standard else "back_to_back",
            "ramp_up" if self.ramp_up else "no_ramp_up",
            "server" if self.server else "embedded",
            f"{self.drivers}_drivers" if self.drivers > 1 else "1_driver",
        ] + ([f"{self.attachments}_attachments"] if self.attachments else []))

    def possible(self):
        # An embedded file admits one process, so two drivers run through a server;
        # the terminals are pooled in the standard mode only.
        return (self.drivers == 1 or self.server) and (self.standard or not self.attachments)

    def slices(self):
        """The home warehouses of each driver, as the result names them."""
        if self.drivers == 1:
            return [[[1, WAREHOUSES]]]
        return [[[w, w]] for w in range(1, WAREHOUSES + 1)]

    def arguments(self, slice_index, database, folder):
        """The derozev command line of one driver of the row."""
        args = [f"-W{WAREHOUSES}", "--interval-ms=1000", "-D" + database,
                "--result=" + os.path.join(folder, "result.json"),
                "--transaction-log=" + os.path.join(folder, "transactions.jsonl")]
        if self.standard:
            args += ["--standard", "--pace=0.002",
                     "--delivery-file=" + os.path.join(folder, "delivery.jsonl")]
        else:
            # Two terminals to a home warehouse, as the standard mode's ten would be.
            args += [f"-T{2 * WAREHOUSES // self.drivers}"]
        # Measurement intervals of 6 s: two drivers started together on a loaded
        # machine overlap by far more than the half that merge asks for.
        args += ["--rampup-ms=2000", "--run-ms=8000"] if self.ramp_up else ["-r0", "--run-ms=6000"]
        if self.drivers > 1:
            first, last = self.slices()[slice_index][0]
            args += [f"--home-warehouses={first}-{last}"]
        args += [f"--attachments={self.attachments}"] if self.attachments else []
        return args


# The values of each column; the table is every possible combination.
COLUMNS = {
    "standard": (False, True),
    "ramp_up": (False, True),
    "server": (False, True),
    "drivers": (1, 2),
    "attachments": (0, 2),
}
ROWS = [row for row in (Row(**dict(zip(COLUMNS, values)))
                        for values in itertools.product(*COLUMNS.values()))
        if row.possible()]


def bucket(us):
    """The fine histogram's bucket of a value in microseconds, as the schema
    describes it: a bucket each below 128, then 64 to every power of two."""
    us = int(us)
    if us < 128:
        return us
    octave = us.bit_length() - 1
    return 128 + (octave - 7) * 64 + ((us >> (octave - 6)) & 63)


def validate(document):
    run = subprocess.run([sys.executable, os.path.join(ARGS.source, "tests", "report", "validate.py"),
                          os.path.join(ARGS.source, "schema", "derozev-result.schema.json"), document],
                         capture_output=True, text=True, timeout=120)
    return run.returncode, run.stdout + run.stderr


class Server:
    """A Firebird server of the row's own (tests/support/private_server.sh)."""

    def __init__(self, folder):
        self.folder = folder
        self.script = os.path.join(ARGS.source, "tests", "support", "private_server.sh")
        self.port = free_port()
        self.env = None

    def start(self):
        subprocess.run([self.script, "start", self.folder, str(self.port)], check=True, timeout=300)
        with open(os.path.join(self.folder, "password")) as f:
            self.env = dict(os.environ, ISC_USER="SYSDBA", ISC_PASSWORD=f.read())

    def database(self, path):
        return f"localhost/{self.port}:{path}"

    def stop(self):
        subprocess.run([self.script, "stop", self.folder], timeout=300)


def read_log(path):
    """The response times in us of the measured transactions of a log that
    succeeded (a failure's time is in no histogram), by type name."""
    times = {name: [] for name in TYPE_NAMES}
    with open(path, encoding="utf-8") as f:
        for line in f:
            t = json.loads(line)
            if t["measured"] and t["outcome"] in ("committed", "rolled_back", "queued"):
                times[t["type"]].append(t["response_us"])
    return times


class CrossingTest(unittest.TestCase):
    maxDiff = None

    def run_row(self, row):
        folder = os.path.join(ARGS.output, row.name())
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        database = os.path.join(folder, "tpcc.fdb")
        shutil.copyfile(ARGS.database, database)
        server = Server(os.path.join(folder, "server")) if row.server else None
        try:
            if server:
                server.start()
            env = server.env if server else None
            name = server.database(database) if server else database
            drivers = []
            for i in range(row.drivers):
                own = os.path.join(folder, f"driver{i + 1}")
                os.makedirs(own)
                # Each in a folder of its own, where a file it makes unasked would land.
                drivers.append((own, subprocess.Popen(
                    [ARGS.derozev] + row.arguments(i, name, own), cwd=own, env=env,
                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)))
            try:
                # Seconds of run; minutes only on a machine that has all but stopped.
                runs = [(own, p.communicate(timeout=200)[0], p.returncode) for own, p in drivers]
            finally:
                for _, p in drivers:
                    if p.poll() is None:
                        p.kill()
                        p.wait()
            for own, output, _ in runs:
                with open(os.path.join(own, "console.txt"), "w", encoding="utf-8") as f:
                    f.write(output)
        finally:
            if server:
                server.stop()
        self.check_row(row, folder, runs)
        os.remove(database)

    def check_row(self, row, folder, runs):
        docs, logs = [], {name: [] for name in TYPE_NAMES}
        for i, (own, output, status) in enumerate(runs):
            with self.subTest(driver=i + 1):
                self.assertEqual(0, status, output)
                self.assertIn("\nRun verdict: completed\n", output)
                self.assertIn("\nAudit verdict: holds\n", output)
                result = os.path.join(own, "result.json")
                self.assertEqual((0, ""), validate(result))
                with open(result, encoding="utf-8") as f:
                    doc = json.load(f)
                self.assertEqual(("completed", 0), (doc["verdict"]["result"], doc["verdict"]["exit_status"]))
                self.assertEqual(("holds", True), (doc["audit"]["verdict"], doc["audit"]["passed"]))
                self.assertEqual("standard" if row.standard else "back-to-back", doc["mode"])
                # Each mode's own New-Order: level 3 in the standard mode.
                self.assertEqual("protected-items" if row.standard else "read-committed",
                                 doc["new_order_isolation"])
                self.assertEqual("protected-new-orders" if row.standard else "read-committed",
                                 doc["delivery_isolation"])
                self.assertEqual(row.slices()[i], doc["home_warehouses"])
                self.assertEqual("remote" if row.server else "embedded", doc["engine"]["connection"])
                self.assertEqual(row.standard, "compliance" in doc)
                self.assertEqual(row.standard, "deferred_delivery" in doc)
                self.assertEqual(bool(row.attachments), "pool" in doc)
                if row.attachments:
                    self.check_pool(doc, os.path.join(own, "transactions.jsonl"), row.attachments)
                docs.append(doc)
                for name, times in read_log(os.path.join(own, "transactions.jsonl")).items():
                    logs[name] += times
        if len(docs) != row.drivers:
            return
        if row.drivers == 1:
            doc = docs[0]
        else:
            merged = os.path.join(folder, "merged.json")
            run = subprocess.run([sys.executable, os.path.join(ARGS.source, "report", "derozev-report"),
                                  "merge"] + [os.path.join(own, "result.json") for own, _, _ in runs] +
                                 ["-o", merged], capture_output=True, text=True, timeout=120)
            # A proper split merges without a word, but for the lines expected.
            self.assertEqual(0, run.returncode, run.stderr)
            for line in run.stderr.splitlines():
                reason = next((why for pattern, why in EXPECTED_MERGE_LINES.items()
                               if re.fullmatch(pattern, line)), None)
                self.assertIsNotNone(reason, line)
                print(f"merge said: {line} ({reason})")
            self.assertEqual((0, ""), validate(merged))
            with open(merged, encoding="utf-8") as f:
                doc = json.load(f)
            self.assertEqual(("completed", 0), (doc["verdict"]["result"], doc["verdict"]["exit_status"]))
            self.assertTrue(doc["audit"]["passed"])
            self.assertEqual(docs[0]["mode"], doc["mode"])
            self.assertEqual([[1, WAREHOUSES]], doc["home_warehouses"])
            self.assertEqual({d["engine"]["database_id"] for d in docs}, {doc["engine"]["database_id"]})
            if row.standard:
                for key in ("queued", "completed", "within_80s", "failed", "not_completed"):
                    self.assertEqual(sum(d["deferred_delivery"][key] for d in docs),
                                     doc["deferred_delivery"][key], key)
        self.assertAlmostEqual(sum(d["measurement"]["tpmc"] for d in docs), doc["measurement"]["tpmc"],
                               delta=1e-6)
        faults = [what for touches, what in KNOWN_FAULTS if touches(row)]
        for what in faults:
            print(f"known fault: {what}")
        self.check_percentiles(doc, logs, doc["settings"]["terminals"] if faults else 0)

    def check_pool(self, doc, log, attachments):
        """A pooled driver's waits for an attachment: each within its
        transaction's response time in the log, and in the result one for
        every response time of its type but the deferred Delivery's."""
        self.assertEqual(attachments, doc["pool"]["attachments"])
        with open(log, encoding="utf-8") as f:
            for line in f:
                t = json.loads(line)
                self.assertEqual(t["type"] != "delivery", "queue_us" in t, line)
                self.assertLessEqual(t.get("queue_us", 0), t["response_us"], line)
        for key, t in zip(("new_order", "payment", "order_status", "delivery", "stock_level"),
                          doc["types"]):
            waits = doc["pool"]["queue_wait_us"][key]
            self.assertEqual(0 if key == "delivery" else t["response_us"]["count"], waits["count"], key)
            self.assertLessEqual(waits["sum"], t["response_us"]["sum"], key)

    def check_percentiles(self, doc, logs, slack):
        """The fine histograms of doc against the response times of the logs;
        with a slack (a known fault), counts that differ by at most slack."""
        for t in doc["types"]:
            times = sorted(logs[t["name"]])
            h = t["response_us"]
            with self.subTest(type=t["name"]):
                self.assertGreater(len(times), 0)
                if slack:
                    self.assertLessEqual(abs(len(times) - h["count"]), slack)
                    print(f"{t['name']}: {h['count']} in the result, {len(times)} in the logs")
                    continue
                self.assertEqual((len(times), times[0], times[-1]), (h["count"], h["min"], h["max"]))
                for key, thousandths in PERCENTILES.items():
                    exact = times[max(1, -(-len(times) * thousandths // 1000)) - 1]
                    self.assertLessEqual(abs(bucket(h[key]) - bucket(exact)), 1,
                                         f"{key}: {h[key]} us, from the logs {exact} us")


for _row in ROWS:
    setattr(CrossingTest, "test_" + _row.name(), lambda self, row=_row: self.run_row(row))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--source")
    parser.add_argument("--derozev")
    parser.add_argument("--database")
    parser.add_argument("--output")
    ARGS, rest = parser.parse_known_args()
    if ARGS.list:
        print("\n".join(row.name() for row in ROWS))
        sys.exit(0)
    for key in ("source", "derozev", "database", "output"):
        setattr(ARGS, key, os.path.abspath(getattr(ARGS, key)))
    unittest.main(argv=[sys.argv[0]] + [f"CrossingTest.test_{name}" for name in rest], verbosity=2)
