#!/usr/bin/python3
"""Tests of the --metrics endpoints of the driver, against real runs of the
built derozev on copies of the loaded database, and of the loader, against a
real load of the built quarfill into a fresh database; their texts are read
by the Prometheus client library's own parsers (python3-prometheus-client).

    metrics_test.py --derozev=PROGRAM --database=FDB --quarfill=PROGRAM
                    --source=DIR --output=DIR [unittest arguments]

The endpoint listens on a port the system picks (--metrics=127.0.0.1:0), or
on a free one of KIT_TEST_PORTS=FIRST-LAST when that is set.
"""
import argparse
import datetime
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import threading
import time
import unittest
import urllib.request

from prometheus_client.openmetrics import parser as openmetrics_parser
from prometheus_client import parser as text_parser

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import test_ports  # noqa: E402  (KIT_TEST_PORTS)

ARGS = None
TYPES = ["new_order", "payment", "order_status", "delivery", "stock_level"]


def metrics_port():
    """0 (the driver picks one), or a free port of KIT_TEST_PORTS by the suite's rule."""
    if not os.environ.get("KIT_TEST_PORTS"):
        return 0
    return test_ports.free_port()


class Run:
    """derozev on a copy of the database, with --metrics and --result."""

    def __init__(self, name, run_ms, extra=()):
        folder = os.path.join(ARGS.output, name)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        self.database = os.path.join(folder, "run.fdb")
        shutil.copyfile(ARGS.database, self.database)
        self.result = os.path.join(folder, "result.json")
        self.run_ms = run_ms
        self.command = [ARGS.derozev, "-D" + self.database, "-W1", "-T4", f"--run-ms={run_ms}",
                        "--rampup-ms=2000", "--interval-ms=1000", "--engine-readings=on",
                        f"--metrics=127.0.0.1:{metrics_port()}", "--result=" + self.result]
        self.command += list(extra)
        self.started = time.monotonic()
        self.process = subprocess.Popen(self.command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        text=True)
        self.lines = []
        # The address is the line the driver prints once it listens.
        for line in self.process.stdout:
            self.lines.append(line)
            found = re.match(r"Metrics: http://(\S+)/metrics", line)
            if found:
                self.address = found.group(1)
                break
        else:
            raise AssertionError("no Metrics line:\n" + "".join(self.lines))
        self.reader = threading.Thread(target=self._read)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line)

    def wait(self):
        status = self.process.wait(timeout=120)
        self.elapsed = time.monotonic() - self.started
        self.exited_unix = time.time()
        self.reader.join()
        return status

    def url(self):
        return f"http://{self.address}/metrics"


def scrape(url, open_metrics=False, source="127.0.0.1"):
    """The families of one scrape by name, parsed by the library's parser of
    the format asked for; None when the endpoint is gone."""
    headers = {"Accept": "application/openmetrics-text; version=1.0.0"} if open_metrics else {}
    host, port = url.split("/")[2].split(":")
    try:
        with socket.create_connection((host, int(port)), timeout=5, source_address=(source, 0)) as s:
            request = f"GET /metrics HTTP/1.1\r\nHost: {host}\r\nConnection: close\r\n"
            request += "".join(f"{k}: {v}\r\n" for k, v in headers.items()) + "\r\n"
            s.sendall(request.encode())
            answer = b""
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                answer += chunk
    except OSError:
        return None
    head, _, body = answer.partition(b"\r\n\r\n")
    if not head.startswith(b"HTTP/1.1 200"):
        return None
    # An answer cut off by the end of the run (the endpoint closes every
    # connection as it stops) is no scrape.
    length = re.search(rb"\r\nContent-Length: ([0-9]+)", head, re.IGNORECASE)
    if length is None or int(length.group(1)) != len(body):
        return None
    text = body.decode()
    if open_metrics:
        assert b"application/openmetrics-text" in head, head
        families = openmetrics_parser.text_string_to_metric_families(text)
    else:
        assert b"text/plain; version=0.0.4" in head, head
        families = text_parser.text_string_to_metric_families(text)
    return {f.name: f for f in families}


def samples(families, suffix_ok=True):
    """Every sample as (name, sorted labels) -> value."""
    out = {}
    for family in families.values():
        for s in family.samples:
            out[(s.name, tuple(sorted(s.labels.items())))] = s.value
    return out


def value(families, family, name, **labels):
    for s in families[family].samples:
        if s.name == name and all(s.labels.get(k) == v for k, v in labels.items()):
            return s.value
    raise KeyError((family, name, labels))


def phase(families):
    return next(s.labels["phase"] for s in families["derozev_phase"].samples if s.value == 1)


class Scraper(threading.Thread):
    """Scrapes every interval seconds while the run goes on, alternating the
    two formats; keeps every scrape read."""

    def __init__(self, url, interval, source="127.0.0.1"):
        super().__init__()
        self.url, self.interval, self.source = url, interval, source
        self.scrapes = []
        self.stopping = False

    def run(self):
        n = 0
        while not self.stopping:
            families = scrape(self.url, open_metrics=n % 2 == 1, source=self.source)
            if families is not None:
                self.scrapes.append((n % 2 == 1, families))
            n += 1
            time.sleep(self.interval)


class MetricsTest(unittest.TestCase):
    def check_scrapes(self, run, scrapes):
        """The counters only grow, each histogram's buckets grow with le and
        end at its count, and the last scrape of the measurement interval
        equals the result's points up to the point it names; the result's
        settings and the summary name the address."""
        with open(run.result) as f:
            result = json.load(f)
        self.assertEqual(result["settings"]["metrics"], run.address)
        self.assertIn(f"metrics: http://{run.address}/metrics", "".join(run.lines))
        self.assertTrue(any(om for om, _ in scrapes), "no OpenMetrics scrape")
        self.assertTrue(any(not om for om, _ in scrapes), "no text scrape")
        last = {}
        for _, families in scrapes:
            now = samples(families)
            for key, v in now.items():
                if key[0].endswith("_total") or key[0].endswith("_count") or key[0].endswith("_bucket"):
                    if key in last:
                        self.assertGreaterEqual(v, last[key], key)
            last.update(now)
            for family in families.values():
                if family.type != "histogram":
                    continue
                series = {}
                for s in family.samples:
                    rest = tuple(sorted((k, v) for k, v in s.labels.items() if k != "le"))
                    series.setdefault(rest, {})[s.name[len(family.name):] + s.labels.get("le", "")] = s.value
                for rest, figures in series.items():
                    buckets = sorted((float(k[len("_bucket"):]), v) for k, v in figures.items()
                                     if k.startswith("_bucket"))
                    counts = [v for _, v in buckets]
                    self.assertEqual(counts, sorted(counts), (family.name, rest))
                    self.assertEqual(buckets[-1], (float("inf"), figures["_count"]), (family.name, rest))
        measured = [f for _, f in scrapes if phase(f) == "measurement"]
        self.assertTrue(measured, "no scrape in the measurement interval")
        final = measured[-1]
        point = int(value(final, "derozev_point", "derozev_point"))
        for t in TYPES:
            expected = sum(p["counts"][t] for p in result["points"]
                           if not p["ramp_up"] and p["index"] <= point)
            self.assertEqual(value(final, "derozev_transactions_completed", "derozev_transactions_completed_total",
                                   type=t, phase="measurement"), expected, t)
            count = value(final, "derozev_response_time_seconds", "derozev_response_time_seconds_count",
                          type=t, phase="measurement")
            self.assertEqual(count, expected, t)
        # The ramp-up's counts stand at its last point's.
        ramp = sum(p["counts"]["new_order"] for p in result["points"] if p["ramp_up"])
        self.assertEqual(value(final, "derozev_transactions_completed", "derozev_transactions_completed_total",
                               type="new_order", phase="ramp_up"), ramp)
        self.assertIn("derozev_engine_next_transaction", final)
        return result

    def test_scraped_run(self):
        run = Run("scraped", 7000)
        scraper = Scraper(run.url(), 0.2)
        scraper.start()
        status = run.wait()
        scraper.stopping = True
        scraper.join()
        self.assertEqual(status, 0, "".join(run.lines))
        self.check_scrapes(run, scraper.scrapes)
        # Stopped with the run.
        host, port = run.address.split(":")
        with self.assertRaises(OSError):
            socket.create_connection((host, int(port)), timeout=2).close()

    def test_flood_and_bad_requests(self):
        """Bad requests are answered and closed; slow clients, more than the
        endpoint serves, neither hold up the run nor keep out a client of
        another address; the run ends on time with figures that agree."""
        run = Run("flood", 8000)
        host, port = run.address.split(":")
        cases = [
            (b"GET /other HTTP/1.1\r\nHost: x\r\n\r\n", b"404"),
            (b"POST /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", b"405"),
            (b"DELETE /metrics HTTP/1.1\r\nHost: x\r\n\r\n", b"405"),
            (b"GET /metrics\r\n\r\n", b"400"),
            (b"GET /metrics HTTP/1.1\r\nHost: x\r\nno colon\r\n\r\n", b"400"),
            (b"GET /metrics HTTP/1.1\r\n\r\n", b"400"),  # HTTP/1.1 without a Host
            (b"GET /metrics HTTP/1.1\r\nHost: x\r\nX: " + b"a" * 20000 + b"\r\n\r\n", b"431"),
            (b"GET /metrics HTTP/9.9\r\nHost: x\r\n\r\n", b"505"),
            (b"garbage\r\n\r\n", b""),  # no request line: closed unanswered
        ]
        for request, status in cases:
            with socket.create_connection((host, int(port)), timeout=5) as s:
                s.sendall(request)
                answer = b""
                while True:  # the endpoint closes the connection
                    chunk = s.recv(65536)
                    if not chunk:
                        break
                    answer += chunk
                expected = b"HTTP/1.1 " + status + b" " if status else b""
                self.assertTrue(answer.startswith(expected) and (status or not answer),
                                (request[:40], answer[:80]))
        # Slow clients: each sends a byte of its request every second, under
        # the idle limit, or nothing at all.
        stop = threading.Event()

        def slow(silent):
            while not stop.is_set():
                try:
                    with socket.create_connection((host, int(port)), timeout=3) as s:
                        for byte in b"GET /metrics HTTP/1.1\r\nHost: x\r\n":
                            if stop.is_set():
                                return
                            if not silent:
                                s.sendall(bytes([byte]))
                            stop.wait(1.0)
                except OSError:
                    stop.wait(0.05)

        flood = [threading.Thread(target=slow, args=(i % 2 == 0,)) for i in range(40)]
        for t in flood:
            t.start()
        scraper = Scraper(run.url(), 0.3, source="127.0.0.2")
        scraper.start()
        status = run.wait()
        stop.set()
        scraper.stopping = True
        scraper.join()
        for t in flood:
            t.join()
        self.assertEqual(status, 0, "".join(run.lines))
        result = self.check_scrapes(run, scraper.scrapes)
        # On time: the run ended on its own clock, and the process soon after
        # (the end's audit and report; the endpoint's stop with 40 slow
        # clients at it adds nothing like their idle limits).
        self.assertLessEqual(result["measurement"]["end_s"], run.run_ms / 1000 + 1.0)
        ended = datetime.datetime.strptime(result["ended_at"], "%Y-%m-%dT%H:%M:%S.%fZ").replace(
            tzinfo=datetime.timezone.utc).timestamp()
        self.assertLess(run.exited_unix - ended, 10, "".join(run.lines))

    def test_refused_addresses(self):
        taken = socket.socket()
        taken.bind(("127.0.0.1", metrics_port()))
        taken.listen()
        cases = [
            ("--metrics=nowhere:1", 255, "Long options:"),
            ("--metrics=127.0.0.1:70000", 255, "Long options:"),
            ("--metrics=", 255, "Long options:"),
            ("--metrics=127.0.0.1:%d" % taken.getsockname()[1], 2,
             "Settings refused: --metrics: cannot listen on 127.0.0.1:%d" % taken.getsockname()[1]),
        ]
        for option, status, line in cases:
            run = subprocess.run([ARGS.derozev, "-Dnone.fdb", "-T1", option], capture_output=True,
                                 text=True, timeout=60)
            self.assertEqual(run.returncode, status, (option, run.stdout, run.stderr))
            self.assertIn(line, run.stdout + run.stderr, option)
        taken.close()


def read(path):
    with open(path) as f:
        return f.read()


def dom_of(page):
    """The page's DOM after load in headless Chromium."""
    chromium = shutil.which("chromium")
    if chromium is None:
        raise AssertionError("chromium is missing: apt-get install chromium (test.sh installs it)")
    profile = os.path.join(ARGS.output, "chromium-profile")
    shutil.rmtree(profile, ignore_errors=True)
    flags = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", f"--user-data-dir={profile}",
             "--host-resolver-rules=MAP * ~NOTFOUND"]
    if os.geteuid() == 0:
        flags.append("--no-sandbox")
    # A copy: the follower replaces the page while Chromium reads it.
    copy = page + ".seen.html"
    shutil.copyfile(page, copy)
    dom = subprocess.run([chromium] + flags + ["--dump-dom", "file://" + os.path.abspath(copy)],
                         capture_output=True, text=True, timeout=120)
    shutil.rmtree(profile, ignore_errors=True)
    return dom.stdout


class FollowTest(unittest.TestCase):
    """derozev-report page --follow: at the endpoint, a page that says the
    run is in progress and reloads itself, with the points so far, until the
    endpoint stops; at a result file, the page at the end."""

    def test_follow(self):
        run = Run("follow", 7000)
        page = os.path.join(ARGS.output, "follow", "follow.html")
        final = os.path.join(ARGS.output, "follow", "final.html")
        tool = os.path.join(ARGS.source, "report", "derozev-report")
        by_address = subprocess.Popen([sys.executable, tool, "page", "--follow", run.address, "-o", page,
                                       "--every=0.5"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        by_result = subprocess.Popen([sys.executable, tool, "page", "--follow", run.result, "-o", final,
                                      "--every=0.5"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            time.sleep(0.5)
            if os.path.exists(page) and "measurement," in read(page):
                break
        dom = dom_of(page)
        self.assertRegex(dom, r'id="follow-state">Run in progress: measurement, point [0-9]+, [0-9.]+ s since the start')
        self.assertIn('http-equiv="refresh"', dom)
        self.assertIn('class="datum"', dom)  # the MQTh chart has points
        self.assertIn("Run in progress: waiting for " + run.result, read(final))
        self.assertEqual(run.wait(), 0, "".join(run.lines))
        self.assertEqual(by_address.wait(timeout=60), 0, by_address.stdout.read())
        self.assertEqual(by_result.wait(timeout=60), 0, by_result.stdout.read())
        dom = dom_of(page)
        self.assertIn('id="follow-state">The run has ended', dom)
        self.assertNotIn('http-equiv="refresh"', dom)
        with open(run.result) as f:
            result = json.load(f)
        # The endpoint's last figures: those of the last point it showed, or
        # the run's end, which the result counts.
        point = re.search(r'The run has ended \(point ([0-9]+)', dom)
        done = sum(p["counts"]["new_order"] for p in result["points"]
                   if not p["ramp_up"] and p["index"] <= int(point.group(1))) if point else \
            result["types"][0]["completed"]
        self.assertIn(f'<td class="">new-order</td><td class="n">{done:,}</td>', dom)
        dom = dom_of(final)
        self.assertNotIn("follow-state", dom)
        self.assertIn("tpmC", dom)


class LoaderMetricsTest(unittest.TestCase):
    def test_scraped_load(self):
        """The rows per table only grow while a load succeeds and end at the
        result's, the share with them; the result names the address."""
        folder = os.path.join(ARGS.output, "load")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        database = os.path.join(folder, "load.fdb")
        subprocess.run([os.path.join(ARGS.source, "database", "create.sh"), database], check=True,
                       capture_output=True, timeout=120)
        result = os.path.join(folder, "load.json")
        process = subprocess.Popen([ARGS.quarfill, "-W1", "-D" + database, "--result=" + result,
                                    f"--metrics=127.0.0.1:{metrics_port()}"],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = process.stderr.readline()
        found = re.match(r"Metrics: http://(\S+)/metrics", line)
        self.assertTrue(found, line)
        scraper = Scraper(f"http://{found.group(1)}/metrics", 0.1)
        scraper.start()
        out, err = process.communicate(timeout=600)
        scraper.stopping = True
        scraper.join()
        self.assertEqual(process.returncode, 0, out + err)
        self.assertGreater(len(scraper.scrapes), 2, out + err)
        with open(result) as f:
            document = json.load(f)
        self.assertEqual(document["settings"]["metrics"], found.group(1))
        last = {}
        for _, families in scraper.scrapes:
            now = samples(families)
            for key, v in now.items():
                if key[0] in ("quarfill_rows_stored", "quarfill_stored_ratio", "quarfill_elapsed_seconds"):
                    self.assertGreaterEqual(v, last.get(key, 0), key)
            last.update(now)
        rows = {t["name"].lower(): t["rows"] for t in document["tables"]}
        final = scraper.scrapes[-1][1]
        for s in final["quarfill_rows_stored"].samples:
            self.assertLessEqual(s.value, rows[s.labels["table"]], s)
        self.assertEqual(set(s.labels["table"] for s in final["quarfill_rows_stored"].samples), set(rows))
        self.assertLessEqual(value(final, "quarfill_stored_ratio", "quarfill_stored_ratio"), 1.0)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--derozev", required=True)
    parser.add_argument("--database", required=True)
    parser.add_argument("--quarfill", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--output", required=True)
    ARGS, rest = parser.parse_known_args()
    os.makedirs(ARGS.output, exist_ok=True)
    unittest.main(argv=[sys.argv[0]] + rest)
