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
tool's code. Metrics, CPU placement, the other New-Order isolation and
ENGINE_SETTINGS are switched on in half the rows (SWITCHED), each beside
every value of the other columns; every row also holds the stall line, the
audit's pairs, the hand-off probe and the compliance block's set-up checks.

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
import threading
import urllib.request

from prometheus_client import parser as text_parser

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
    # The features switched on in half the rows (SWITCHED): each meets each
    # value of every other column at least once (covered() holds it).
    metrics: bool = False  # --metrics=PORT, scraped during the run
    cpus: bool = False  # --cpus, each driver on processors of its own
    isolation: bool = False  # --new-order-isolation: the other way than the mode's default
    engine_settings: bool = False  # ENGINE_SETTINGS: the private engine root, or the kit's server

    def name(self):
        return "_".join([
            "standard" if self.standard else "back_to_back",
            "ramp_up" if self.ramp_up else "no_ramp_up",
            "server" if self.server else "embedded",
            f"{self.drivers}_drivers" if self.drivers > 1 else "1_driver",
        ] + ([f"{self.attachments}_attachments"] if self.attachments else [])
          + (["metrics"] if self.metrics else []) + (["cpus"] if self.cpus else [])
          + ([self.isolation_given().replace("-", "_")] if self.isolation else [])
          + (["engine_settings"] if self.engine_settings else []))

    def isolation_given(self):
        """The New-Order isolation the row gives, the other than its mode's default."""
        return "read-committed" if self.standard else "protected-items"

    def isolation_expected(self):
        default = "protected-items" if self.standard else "read-committed"
        return self.isolation_given() if self.isolation else default

    def cpu_list(self, slice_index):
        """The processors of a driver: four of the test's own a driver, the
        drivers of a row apart, given as a list with a range and a single."""
        own = sorted(os.sched_getaffinity(0))
        first = (4 * slice_index) % max(1, len(own) - 3)
        mine = own[first:first + 4]
        return f"{mine[0]},{mine[1]}-{mine[-1]}" if len(mine) == 4 else ",".join(map(str, mine))

    def possible(self):
        # An embedded file admits one process, so two drivers run through a server;
        # the terminals are pooled in the standard mode only.
        return (self.drivers == 1 or self.server) and (self.standard or not self.attachments)

    def slices(self):
        """The home warehouses of each driver, as the result names them."""
        if self.drivers == 1:
            return [[[1, WAREHOUSES]]]
        return [[[w, w]] for w in range(1, WAREHOUSES + 1)]

    def arguments(self, slice_index, database, folder, metrics_port=0):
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
        args += [f"--metrics={metrics_port}"] if metrics_port else []
        args += [f"--cpus={self.cpu_list(slice_index)}"] if self.cpus else []
        args += [f"--new-order-isolation={self.isolation_given()}"] if self.isolation else []
        return args


# The values of each column; the table is every possible combination.
COLUMNS = {
    "standard": (False, True),
    "ramp_up": (False, True),
    "server": (False, True),
    "drivers": (1, 2),
    "attachments": (0, 2),
}
BASE = [row for row in (Row(**dict(zip(COLUMNS, values)))
                        for values in itertools.product(*COLUMNS.values()))
        if row.possible()]

# The features switched on in half the rows rather than crossed with every
# other (which would double the table for each): a row of BASE, numbered
# from 0, has a feature when that bit of the rule's value is 1. The rules are
# chosen so that covered() holds.
SWITCHED = {
    "metrics": lambda i: (i + i // 6) % 2,
    "cpus": lambda i: (i // 2) % 2,
    "isolation": lambda i: (i + i // 4) % 2,
    "engine_settings": lambda i: (i + i // 2 + i // 8) % 2,
}
ROWS = [dataclasses.replace(row, **{k: bool(rule(i)) for k, rule in SWITCHED.items()})
        for i, row in enumerate(BASE)]


def covered(rows):
    """The gaps: a switched feature that never runs beside a value of another
    column (or never runs without it); none for a proper table."""
    gaps = []
    columns = list(COLUMNS) + list(SWITCHED)
    for feature in SWITCHED:
        for on in (False, True):
            for other in columns:
                if other == feature:
                    continue
                values = {getattr(r, other) for r in rows}
                met = {getattr(r, other) for r in rows if getattr(r, feature) == on}
                gaps += [f"{feature}={on} never with {other}={v}" for v in values - met]
    return gaps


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


# The settings of the rows with ENGINE_SETTINGS: a GC policy the result
# reads back from the root, and one that only the settings list shows.
ENGINE_SETTINGS = ["GCPolicy = background", "ConnectionTimeout = 60"]


class Server:
    """A Firebird server of the row's own: tests/support/private_server.sh,
    or with ENGINE_SETTINGS the kit's own (scripts/server.sh), which runs as
    the server's user on the given settings."""

    def __init__(self, folder, kit=False):
        self.folder = folder
        self.kit = kit
        self.script = os.path.join(ARGS.source, "tests", "support", "private_server.sh")
        self.port = free_port()
        self.env = None

    def kit_env(self):
        return dict(os.environ, KIT_SERVER_PORT=str(self.port), KIT_SERVER_DIR=self.folder,
                    ENGINE_SETTINGS="\n".join(ENGINE_SETTINGS))

    def start(self):
        if self.kit:
            subprocess.run([os.path.join(ARGS.source, "scripts", "server.sh"), "start"],
                           env=self.kit_env(), check=True, timeout=300, stdout=subprocess.DEVNULL)
            # The credentials a user's session takes (scripts/server-env.sh).
            env = subprocess.run(["bash", "-c", 'source "$0" && printf "%s\\n%s" "$ISC_USER" "$ISC_PASSWORD"',
                                  os.path.join(ARGS.source, "scripts", "server-env.sh")],
                                 env={k: v for k, v in os.environ.items() if k not in ("ISC_USER", "ISC_PASSWORD")},
                                 capture_output=True, text=True, check=True, timeout=60).stdout.split("\n", 1)
            self.env = dict(os.environ, ISC_USER=env[0], ISC_PASSWORD=env[1])
            return
        subprocess.run([self.script, "start", self.folder, str(self.port)], check=True, timeout=300)
        with open(os.path.join(self.folder, "password")) as f:
            self.env = dict(os.environ, ISC_USER="SYSDBA", ISC_PASSWORD=f.read())

    def root(self):
        return os.path.join(self.folder, "root")

    def database(self, path):
        return f"localhost/{self.port}:{path}"

    def stop(self):
        if self.kit:
            subprocess.run([os.path.join(ARGS.source, "scripts", "server.sh"), "stop"],
                           env=self.kit_env(), timeout=300, stdout=subprocess.DEVNULL)
            return
        subprocess.run([self.script, "stop", self.folder], timeout=300)


class Scraper(threading.Thread):
    """Scrapes a driver's /metrics every quarter second from its start to its
    end; keeps each whole answer, parsed by the Prometheus client library."""

    def __init__(self, port):
        super().__init__()
        self.url = f"http://127.0.0.1:{port}/metrics"
        self.scrapes = []
        self.stopping = threading.Event()

    def run(self):
        while not self.stopping.is_set():
            try:
                with urllib.request.urlopen(self.url, timeout=5) as answer:
                    text = answer.read().decode()
                    length = answer.headers.get("Content-Length")
                if length is not None and int(length) == len(text.encode()):
                    self.scrapes.append({f.name: f for f in text_parser.text_string_to_metric_families(text)})
            except (OSError, ValueError):
                pass  # not listening yet, or gone with the run's end
            self.stopping.wait(0.25)


def cpu_set(cpus):
    """The processors of a list as taskset -c takes it."""
    allowed = set()
    for part in cpus.split(","):
        first, _, last = part.partition("-")
        allowed |= set(range(int(first), int(last or first) + 1))
    return allowed


def metric(families, family, name, **labels):
    for sample in families[family].samples:
        if sample.name == name and all(sample.labels.get(k) == v for k, v in labels.items()):
            return sample.value
    raise KeyError((family, name, labels))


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
        server = Server(os.path.join(folder, "server"), kit=row.engine_settings) if row.server else None
        if server and server.kit:
            # The kit's server runs as the server's user: the copy is its to write.
            os.chmod(database, 0o666)
        try:
            if server:
                server.start()
            env = server.env if server else None
            name = server.database(database) if server else database
            command = [ARGS.derozev]
            if row.engine_settings and not row.server:
                # Embedded on the private engine root, as a user's session sets it up.
                command = ["bash", "-c", 'source "$0" >&2 && exec "$@"',
                           os.path.join(ARGS.source, "scripts", "engine-env.sh"), ARGS.derozev]
                env = dict(os.environ, ENGINE_SETTINGS="\n".join(ENGINE_SETTINGS),
                           KIT_ENGINE_ROOT=os.path.join(folder, "engine-root"))
            drivers, scrapers = [], []
            for i in range(row.drivers):
                own = os.path.join(folder, f"driver{i + 1}")
                os.makedirs(own)
                port = free_port() if row.metrics else 0
                # Each in a folder of its own, where a file it makes unasked would land.
                drivers.append((own, subprocess.Popen(
                    command + row.arguments(i, name, own, port), cwd=own, env=env,
                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)))
                if port:
                    scrapers.append(Scraper(port))
                    scrapers[-1].start()
            try:
                # Seconds of run; minutes only on a machine that has all but stopped.
                runs = [(own, p.communicate(timeout=200)[0], p.returncode) for own, p in drivers]
            finally:
                for _, p in drivers:
                    if p.poll() is None:
                        p.kill()
                        p.wait()
                for scraper in scrapers:
                    scraper.stopping.set()
                    scraper.join()
            for own, output, _ in runs:
                with open(os.path.join(own, "console.txt"), "w", encoding="utf-8") as f:
                    f.write(output)
        finally:
            if server:
                server.stop()
        self.check_row(row, folder, runs, [s.scrapes for s in scrapers], server)
        os.remove(database)

    def check_row(self, row, folder, runs, scrapes, server):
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
                # Each mode's own New-Order (level 3 in the standard mode), or the one given.
                self.assertEqual(row.isolation_expected(), doc["new_order_isolation"])
                self.assertEqual("protected-new-orders" if row.standard else "read-committed",
                                 doc["delivery_isolation"])
                self.assertEqual(row.slices()[i], doc["home_warehouses"])
                self.assertEqual("remote" if row.server else "embedded", doc["engine"]["connection"])
                self.assertEqual(row.standard, "compliance" in doc)
                self.assertEqual(row.standard, "deferred_delivery" in doc)
                self.assertEqual(bool(row.attachments), "pool" in doc)
                if row.attachments:
                    self.check_pool(doc, os.path.join(own, "transactions.jsonl"), row.attachments)
                self.check_stalls(output, doc)
                self.check_audit_pairs(output, doc)
                self.check_hand_off(doc, row.cpu_list(i) if row.cpus else None)
                if row.standard:
                    self.check_setup(doc, row)
                if row.engine_settings:
                    self.check_engine_settings(doc, server.root() if server else
                                               os.path.join(folder, "engine-root"))
                if row.metrics:
                    self.check_scrapes(scrapes[i], doc)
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
            self.assertEqual(doc["new_order_isolation"], row.isolation_expected())
            self.check_hand_off(doc, None)
            # The terminals' times add up; a placement is the system's only when shared.
            for key in ("terminal_time_ms", "terminal_time_lost_ms", "terminal_time_stalled_ms"):
                self.assertEqual(sum(d["failures"][key] for d in docs), doc["failures"][key], key)
            self.assertEqual(max(d["failures"]["stall_limit_ms"] for d in docs), doc["failures"]["stall_limit_ms"])
            self.assertEqual(docs[0]["affinity"] if not row.cpus else None, doc.get("affinity"))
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

    def check_stalls(self, output, doc):
        """A sound run: the stall line in the failures block, no time in
        stalled calls, and a limit of ten times the p90, at least 5 s."""
        line = re.search(r"\nTerminal time in stalled calls \(beyond ([0-9.]+) s\): ([0-9.]+) s, "
                         r"([0-9.]+) % of the terminals' measured time\n", output)
        self.assertIsNotNone(line, "no stall line")
        self.assertEqual(("0.00", "0.00"), line.group(2, 3))
        f = doc["failures"]
        self.assertEqual(0, f["terminal_time_stalled_ms"])
        self.assertEqual(f"{f['stall_limit_ms'] / 1000:.2f}", line.group(1))
        # Ten times the p90 of the five types together, within its bucket, at least 5 s.
        buckets = sorted(b for t in doc["types"] for b in t["response_us"]["buckets"])
        need, seen = -(-sum(b[2] for b in buckets) * 9 // 10), 0
        low, high = next((lo, hi) for lo, hi, n in buckets if (seen := seen + n) >= need)
        self.assertLessEqual(max(5000, low // 100), f["stall_limit_ms"])
        self.assertGreaterEqual(max(5000, -(-high // 100)), f["stall_limit_ms"])

    # The audit's pairs of the values written, each in every row's audit.
    WRITTEN_PAIRS = ["O_C_ID sum", "O_OL_CNT sum", "all-local orders", "orders entered in the run",
                     "OL_I_ID sum", "OL_SUPPLY_W_ID sum", "OL_QUANTITY sum", "OL_AMOUNT sum",
                     "O_CARRIER_ID sum", "delivered order numbers", "oldest undelivered orders",
                     "lines delivered in the run", "payments dated in the run"]

    def check_audit_pairs(self, output, doc):
        checks = {c["name"]: c for c in doc["audit"]["checks"]}
        for name in self.WRITTEN_PAIRS:
            self.assertIn(name, checks)
            self.assertTrue(checks[name]["passed"], checks[name])
            self.assertRegex(output, "\n" + re.escape(name) + r"\t[^\n]*\tholds\n")

    def check_hand_off(self, doc, cpus):
        """The probe's figures: both measured, the ratio theirs and the
        verdict its limit's. The probe measures the machine the driver was
        given, on its first and last processor, before --cpus narrows the
        placement (common/HandOff.h), which the result's affinity records."""
        h = doc["machine"]["hand_off"]
        self.assertGreater(h["same_cpu_us"], 0)
        self.assertGreater(h["across_cpus_us"], 0)
        self.assertAlmostEqual(h["across_cpus_us"] / h["same_cpu_us"], h["ratio"], places=6)
        self.assertEqual(h["ratio"] > h["slow_limit_ratio"], h["slow"])
        given = sorted(os.sched_getaffinity(0))
        self.assertEqual((given[0], given[-1]), (h["first_cpu"], h["second_cpu"]))
        if cpus:
            allowed = cpu_set(cpus)
            self.assertEqual(allowed, cpu_set(doc["affinity"]["cpus"]))
            self.assertEqual(len(allowed), doc["affinity"]["cores"])

    def check_setup(self, doc, row):
        """The compliance block's checks of the set-up, by the row's settings."""
        checks = {c["name"]: c for c in doc["compliance"]["checks"]}
        self.assertEqual(("0.002", "FAIL"), (checks["pacing factor (--pace)"]["value"],
                                             checks["pacing factor (--pace)"]["verdict"]))
        self.assertEqual(("10.00", "PASS"), (checks["terminals per warehouse"]["value"],
                                             checks["terminals per warehouse"]["verdict"]))
        for t in TYPE_NAMES:
            # Paced at 0.002, every mean keying time is far below its floor.
            self.assertEqual("FAIL", checks[f"{t} mean keying time"]["verdict"], t)
            # The think times' floor is the mean less 3 standard errors of the
            # count, and fewer than 36 are too few to judge: the verdict is
            # the floor's where there are enough, whatever it is.
            think = checks[f"{t} mean think time"]
            m = re.match(r"([0-9.]+) s of ([0-9]+)(, too few to judge \(36 needed\))?$",
                         think["value"])
            self.assertTrue(m, think)
            mean, count, too_few = float(m.group(1)), int(m.group(2)), m.group(3) is not None
            self.assertEqual(count < 36, too_few, think)
            floor = float(re.match(r">= (-?[0-9.]+) s \(", think["limit"]).group(1))
            judged = not too_few and mean >= floor
            self.assertEqual("PASS" if judged else "FAIL", think["verdict"], think)
        isolation = checks["new order isolation"]
        self.assertEqual(row.isolation_expected(), isolation["value"])
        self.assertEqual("FAIL" if row.isolation else "PASS", isolation["verdict"])

    def check_engine_settings(self, doc, root):
        """ENGINE_SETTINGS reached the engine's root and the result reads them back."""
        e = doc["engine"]
        self.assertEqual(root, e["config_root"])
        for setting in ENGINE_SETTINGS:
            self.assertIn(setting, e["settings"])
        self.assertEqual({"value": "background", "source": "firebird.conf"}, e["gc_policy"])

    def check_scrapes(self, scrapes, doc):
        """The last scrape of the measurement interval equals the result's
        points up to the point it names; one after the end, the result's counts."""
        measured = [f for f in scrapes if metric(f, "derozev_phase", "derozev_phase", phase="measurement") == 1]
        self.assertTrue(measured, f"no scrape in the measurement interval of {len(scrapes)}")
        point = int(metric(measured[-1], "derozev_point", "derozev_point"))
        ended = [f for f in scrapes if metric(f, "derozev_phase", "derozev_phase", phase="ended") == 1]
        print(f"metrics: {len(scrapes)} scrapes, {len(measured)} in the measurement interval, "
              f"{len(ended)} after its end, the last at point {point}")
        for key, t in zip(("new_order", "payment", "order_status", "delivery", "stock_level"), doc["types"]):
            expected = sum(p["counts"][key] for p in doc["points"] if not p["ramp_up"] and p["index"] <= point)
            self.assertEqual(expected, metric(measured[-1], "derozev_transactions_completed",
                                              "derozev_transactions_completed_total", type=key,
                                              phase="measurement"), key)
            for final in ended:
                self.assertEqual(t["response_us"]["count"],
                                 metric(final, "derozev_response_time_seconds",
                                        "derozev_response_time_seconds_count", type=key, phase="measurement"),
                                 key)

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
        gaps = covered(ROWS)
        if gaps:
            sys.exit("crossing_test.py: the switched features leave gaps: " + "; ".join(gaps))
        print("\n".join(row.name() for row in ROWS))
        sys.exit(0)
    for key in ("source", "derozev", "database", "output"):
        setattr(ARGS, key, os.path.abspath(getattr(ARGS, key)))
    unittest.main(argv=[sys.argv[0]] + [f"CrossingTest.test_{name}" for name in rest], verbosity=2)
