"""derozev-report: pages, merges, comparisons and CSV from derozev result files.

  derozev-report page RESULT... [-o PAGE.html] [--title=TEXT] [--force]
      One self-contained HTML page (no script, no file or network access when
      opened). Several results are drivers that ran together on slices of one
      database: the page shows the system they make, merged as 'merge' does.
      A quarfill result (alone) gets the page of its load.
  derozev-report page --follow RESULT-OR-ADDRESS -o PAGE.html [--every=S]
      Follows a run while it goes, writing PAGE.html again every S seconds (5)
      with a line saying the run is in progress; the page reloads itself. At
      HOST:PORT, the run's --metrics endpoint: its MQTh over the points, tpmC
      and each type's counts so far, until the endpoint stops. A RESULT the
      run will write: the page at the end, once the file is there.
  derozev-report merge RESULT... -o MERGED.json [--force]
      One result document for drivers on slices of one database: tpmC and
      counts added, response-time percentiles from the added histograms.
      Refused unless the results are slices of one run: the same run twice,
      measurement intervals that overlap by less than half of the shorter,
      different modes, databases or settings, home warehouses of two drivers
      that overlap. --force merges anyway, with a line per thing overridden.
  derozev-report compare BASE OTHER [-o PAGE.html]
      Two runs side by side with the ratio OTHER / BASE; a table on standard
      output, and a page with -o. The console names each difference of setup
      first, then the verdict: from batch means of the two runs' points where
      each has 10 measured points or more, else that single runs cannot tell.
      The same run twice is refused (status 3).
  derozev-report experiment --configuration=NAME... [--setting=NAME=LINE...]
                 NAME=RESULT... [-o PAGE.html] [--json=EXPERIMENT.json]
                 [--confidence=PERCENT] [--leave-out-warned] [--title=TEXT]
      Trials of configurations (compare.sh), in the order they ran: per
      configuration the median tpmC, against the first the ratio of medians
      with an exact rank interval (Mann-Whitney inverted; 95 % unless
      --confidence) and the verdict's line; a page with -o, the document
      (schema/derozev-experiment.schema.json) with --json. Trials with a
      trust warning are marked, and left out with --leave-out-warned. Trials
      of different settings, or the same trial twice, are refused (status 3).
  derozev-report system LAUNCH.json [-o PAGE.html] [--json SYSTEMS.json]
      The page of a system that scripts/launch.sh ran over several hosts, from
      what it wrote (LAUNCH.json and the drivers' results beside it): the
      system's verdict, which fails, naming the driver, when a driver failed,
      ended early or left no result; the merged figures; a row per driver and
      each driver's MQTh over time. Prints the verdict's line; exit status 5
      when the system failed. A launch of several databases (--databases) is
      N independent systems: the page says so first, gives each its own
      figure, verdict and audit and their sum as a sum, merges nothing, and
      --json FILE writes that merged document (derozev-systems.schema.json).
  derozev-report csv RESULT... [--points=FILE] [--percentiles=FILE] [--seconds=FILE]
      The measurement points (with each type's p50 to max within the point and
      the engine's and machine's readings) and the per-type percentiles as CSV,
      one row per input file and point or type (standard output when no file
      is named); --seconds: the transactions of each type per second.
  derozev-report sweep RESULT... [-o PAGE.html] [--json=SUMMARY.json] [--title=TEXT]
      The trials of a sweep (sweep.sh): per terminal count the median, minimum
      and maximum of tpmC and of the New-Order p90 and p99, the best count
      (only where it is clear of the next highest median, as experiment rules), a
      table on standard output; a page with -o, the summary document
      (schema/derozev-sweep.schema.json) with --json. Results in the order
      they ran; all settings but the terminals must agree.
  derozev-report system-audit BEFORE.json AFTER.json RESULT...
      The growth of the audited figures between two readings of one database
      (derozev --audit-read) against the sum of the per-warehouse figures of
      the drivers that ran in between (each driver's own result): one line
      per figure and a verdict on standard output; status 5 on a mismatch.

Every member the tool uses is checked (shape, type, range) before any work;
members it does not know are ignored. An output is written to a new file
beside it and renamed over it once whole; it must not be an input, another
output, a link or anything but a regular file.

Exit status: 0 done; 1 an input cannot be used (unreadable, not JSON, not a
result of a format version the tool reads, a member of the wrong shape, type
or range); 2 wrong usage; 3 a merge refused: the results are not slices of
one run, or a sweep or experiment refused: the results are not trials of one
sweep or experiment, or (compare, experiment) the same trial twice; 4 an
output refused (an input, a link, not a regular file) or not written; 5 a
system audit found a mismatch, or (system) the system's verdict failed. Each
refusal is one line on standard error.
Python 3 standard library only.
"""
import argparse
import csv
import datetime
import hashlib
import html
import io
import json
import math
import os
import re
import sys

from .documents import (Arr, BOOL, COUNT, DECK_SHARES, Enum, ExperimentRefused, FORMAT, InputError,
                        Int, LOAD, LOAD_FORMAT, MAX_WAREHOUSES, MergeRefused, NO_TRANSACTIONS,
                        PERCENTILES, RANGES, RUN, Refusal, SweepRefused, TEXT, TYPE_KEYS,
                        TYPE_NAMES, Usage, WHEN, checked, load, read_document, unix_seconds)
from .histogram import Histogram
from .safe_write import check_outputs, input_identity, write


COLOURS = ["#1f6fb4", "#e07b00", "#2f9e44", "#c2255c", "#7048e8"]


def mode_of(doc):
    """back-to-back or standard; a version-1 document says so by its --standard."""
    if doc["format_version"] >= 2:
        return doc["mode"]
    return "standard" if "standard" in doc["settings"]["extensions"] else "back-to-back"


def ranges_of(warehouses):
    """Sorted warehouses as [[first, last], ...] of consecutive numbers."""
    ranges = []
    for w in sorted(warehouses):
        if ranges and ranges[-1][1] + 1 == w:
            ranges[-1][1] = w
        else:
            ranges.append([w, w])
    return ranges


def ranges_text(ranges):
    return ", ".join(f"{a}" if a == b else f"{a}-{b}" for a, b in ranges) or "none"


def home_warehouses(doc):
    """The home warehouses of a driver's terminals, and whether the document says so
    (version 2) rather than leaving them to be guessed by the -w rule (version 1:
    from -w on, one terminal to a warehouse, wrapping after -W)."""
    if doc["format_version"] >= 2:
        return {w for a, b in doc["home_warehouses"] for w in range(a, b + 1)}, True
    s = doc["settings"]
    w = s["warehouses"]
    # The rule gives at most w warehouses, whatever the number of terminals.
    return {(i + s["start_warehouse"] - 1) % w + 1 for i in range(min(s["terminals"], w))}, False


def measured_interval(doc):
    """The measurement interval on the wall clock, seconds since 1970: recorded in
    version 2, from the run's start and its offsets in version 1."""
    m = doc["measurement"]
    if doc["format_version"] >= 2:
        return unix_seconds(m["started_at"]), unix_seconds(m["ended_at"])
    start = unix_seconds(doc["started_at"])
    return start + m["start_s"], start + m["end_s"]


def utc_text(seconds):
    when = datetime.datetime.fromtimestamp(seconds, datetime.timezone.utc)
    return when.strftime("%Y-%m-%dT%H:%M:%S.") + f"{when.microsecond // 1000:03d}Z"


def repeated_runs(docs, files, identities):
    """One line for each of docs that is a file (identities: input_identity) or a
    run (its run_id; of format version 1 its start, host and command line) given
    before it: one run counted twice."""
    problems = []
    seen_files, seen_runs = {}, {}
    for doc, name, identity in zip(docs, files, identities):
        run = doc["run_id"] if doc["format_version"] >= 2 else \
            (doc["started_at"], doc["machine"]["host"], tuple(doc["command_line"]))
        if identity in seen_files:
            problems.append(f"{name}: the same file as {seen_files[identity]}: one run twice")
        elif run in seen_runs:
            problems.append(f"{name}: the same run as {seen_runs[run]} " +
                            (f"(run_id {run})" if isinstance(run, str)
                             else "(the same start, host and command line)"))
        seen_files.setdefault(identity, name)
        seen_runs.setdefault(run, name)
    return problems


def slice_problems(docs, files, identities):
    """Why docs are not drivers that ran together on slices of one database, one
    line each; notes, lines that merely inform."""
    problems, notes = repeated_runs(docs, files, identities), []
    first, name0 = docs[0], files[0]
    for doc, name in zip(docs, files):
        if doc["format_version"] == 1:
            notes.append(f"{name}: format version 1: no run id, mode or database identity; "
                         f"home warehouses guessed by the -w rule")
    for doc, name in zip(docs[1:], files[1:]):
        if mode_of(doc) != mode_of(first):
            problems.append(f"{name}: mode {mode_of(doc)} differs from {name0}'s "
                            f"{mode_of(first)}: not slices of one run")
        for key in ("warehouses", "run_duration_ms", "ramp_up_ms", "report_interval_ms"):
            if doc["settings"][key] != first["settings"][key]:
                problems.append(f"{name}: {key} {doc['settings'][key]} differs from {name0}'s "
                                f"{first['settings'][key]}: not slices of one run")
    identified = [(d["engine"]["database_id"], n) for d, n in zip(docs, files)
                  if d["format_version"] >= 2]
    for database, name in identified:
        if database == "unknown":
            problems.append(f"{name}: the database's identity is unknown (the engine facts "
                            f"were not read): cannot tell it is the same database")
        elif database != identified[0][0]:
            problems.append(f"{name}: database {database!r} differs from {identified[0][1]}'s "
                            f"{identified[0][0]!r}: not one database")
    intervals = [measured_interval(d) for d in docs]
    for i in range(len(docs)):
        for j in range(i + 1, len(docs)):
            (a0, a1), (b0, b1) = intervals[i], intervals[j]
            overlap = min(a1, b1) - max(a0, b0)
            shorter = min(a1 - a0, b1 - b0)
            if overlap < shorter / 2:
                problems.append(
                    f"{files[j]}: its measurement interval overlaps {files[i]}'s by "
                    f"{max(0.0, overlap):,.1f} s, less than half of the shorter "
                    f"({shorter:,.1f} s): the runs did not run together")
    seen = {}  # warehouse -> (file, recorded rather than guessed)
    for doc, name in zip(docs, files):
        own, recorded = home_warehouses(doc)
        shared = sorted(w for w in own if w in seen)
        if shared:
            line = (f"{name}: home warehouses {ranges_text(ranges_of(shared))} are also those of "
                    f"{', '.join(sorted({seen[w][0] for w in shared}))}")
            if recorded and all(seen[w][1] for w in shared):
                problems.append(line)
            else:
                notes.append(line + " (guessed by the -w rule of version 1)")
        for w in own:
            seen.setdefault(w, (name, recorded))
    versions = {d["engine"]["firebird_version"] for d in docs}
    if len(versions) > 1:
        notes.append("the drivers saw different engines: " + ", ".join(sorted(versions)))
    return problems, notes


def merge(docs, files, identities, force=False):
    """One document for drivers that ran together on slices of one database, and
    the lines to show. Refuses (MergeRefused) what is not, unless force."""
    if len(docs) == 1:
        return docs[0], []
    problems, warnings = slice_problems(docs, files, identities)
    if problems and not force:
        raise MergeRefused(problems[0] + " (--force merges anyway)")
    warnings = [f"--force: merged anyway: {p}" for p in problems] + warnings
    first = docs[0]

    merged = json.loads(json.dumps(first))
    merged["format_version"] = 2
    # Each driver's own: its ramp-up, and the machine it ran on.
    merged.pop("ramp_up", None)
    merged.pop("trust", None)
    # The same runs merged give the same id.
    sources = sorted(d["run_id"] if d["format_version"] >= 2 else
                     json.dumps([d["started_at"], d["machine"]["host"], d["command_line"]])
                     for d in docs)
    merged["run_id"] = hashlib.sha256("\n".join(sources).encode()).hexdigest()[:32]
    merged["mode"] = mode_of(first)
    merged["home_warehouses"] = ranges_of(set().union(*(home_warehouses(d)[0] for d in docs)))
    databases = {d["engine"].get("database_id", "unknown") for d in docs}
    merged["engine"]["database_id"] = databases.pop() if len(databases) == 1 else "unknown"
    merged["command_line"] = ["derozev-report", "merge"] + list(files)
    merged["started_at"] = min(d["started_at"] for d in docs)
    merged["ended_at"] = max(d["ended_at"] for d in docs)
    verdicts = {d["verdict"]["result"] for d in docs}
    merged["verdict"] = {
        "result": verdicts.pop() if len(verdicts) == 1 else "mixed",
        "reasons": [f"{n}: {r}" for d, n in zip(docs, files) for r in d["verdict"]["reasons"]],
        "exit_status": max(d["verdict"]["exit_status"] for d in docs),
    }
    merged["settings"]["terminals"] = sum(d["settings"]["terminals"] for d in docs)
    merged["settings"]["start_warehouse"] = min(d["settings"]["start_warehouse"] for d in docs)
    merged["engine_error"] = "; ".join(
        f"{n}: {d['engine_error']}" for d, n in zip(docs, files) if d["engine_error"])

    m = merged["measurement"]
    m["start_s"] = max(d["measurement"]["start_s"] for d in docs)
    m["end_s"] = min(d["measurement"]["end_s"] for d in docs)
    intervals = [measured_interval(d) for d in docs]
    m["started_at"] = utc_text(max(a for a, _ in intervals))
    m["ended_at"] = utc_text(min(b for _, b in intervals))
    # The system's throughput is the sum of the drivers' own figures.
    m["tpmc"] = sum(d["measurement"]["tpmc"] for d in docs)
    m["new_orders"] = sum(d["measurement"]["new_orders"] for d in docs)
    m["transactions"] = sum(d["measurement"]["transactions"] for d in docs)

    # Points by index: drivers started together take point k at about the same time.
    points = min(len(d["points"]) for d in docs)
    if any(len(d["points"]) != points for d in docs):
        warnings.append(f"the drivers took different numbers of points; the first {points} are merged")
    merged["points"] = []
    for k in range(points):
        ps = [d["points"][k] for d in docs]
        merged["points"].append({
            "index": k,
            "time_s": max(p["time_s"] for p in ps),
            "span_ms": max(p["span_ms"] for p in ps),
            "ramp_up": any(p["ramp_up"] for p in ps),
            "mqth": sum(p["mqth"] for p in ps),
            "counts": {key: sum(p["counts"][key] for p in ps) for key in TYPE_KEYS},
        })

    # Seconds by index, as the points: the drivers' counts add up.
    seconds = [d["per_second"]["counts"] for d in docs if "per_second" in d]
    merged.pop("readings", None)
    if seconds:
        longest = max(len(c) for c in seconds)
        merged["per_second"] = {"types": TYPE_KEYS, "counts": [
            [sum(c[i][t] for c in seconds if i < len(c)) for t in range(len(TYPE_KEYS))]
            for i in range(longest)]}

    for t, key in enumerate(TYPE_KEYS):
        types = [d["types"][t] for d in docs]
        out = merged["types"][t]
        for field in ("completed", "rolled_back", "failed"):
            out[field] = sum(x[field] for x in types)
        h = Histogram()
        for x in types:
            h.merge(Histogram(x["response_us"]))
        out["response_us"] = h.to_json()
        # The report's figures: extremes combine, averages are weighted by the counts.
        rep = out["report_s"]
        counted = [x for x in types if x["completed"]] or types
        rep["min"] = min(x["report_s"]["min"] for x in counted)
        rep["max"] = max(x["report_s"]["max"] for x in types)
        rep["average"] = weighted([(x["report_s"]["average"], x["completed"]) for x in types])
        rep["p90"] = max(x["report_s"]["p90"] for x in types)  # no buckets to merge: the worst
        for times in ("keying_s", "think_s"):
            out[times] = {
                "average": weighted([(x[times]["average"], x["completed"]) for x in types]),
                "min": min(x[times]["min"] for x in counted),
                "max": max(x[times]["max"] for x in types),
            }

    failures = [d["failures"] for d in docs if "failures" in d]
    merged.pop("failures", None)
    if failures:
        merged["failures"] = {"total": sum(f["total"] for f in failures),
                              "groups": [g for f in failures for g in f["groups"]]}
        for key in ("reconnections", "terminals_cancelled_at_end"):
            if any(key in f for f in failures):
                merged["failures"][key] = sum(f.get(key, 0) for f in failures)
    audits = [(d["audit"], n) for d, n in zip(docs, files) if "audit" in d]
    merged.pop("audit", None)
    if audits:
        merged["audit"] = {"passed": all(a["passed"] for a, _ in audits),
                           "checks": [dict(c, detail=f"{n}: {c['detail']}")
                                      for a, n in audits for c in a["checks"]]}
    merged.pop("compliance", None)
    blocks = [(d["compliance"], n) for d, n in zip(docs, files) if "compliance" in d]
    if blocks:
        # The limits hold per driver; the block keeps each driver's checks.
        merged["compliance"] = {
            "checks": [dict(c, name=f"{os.path.basename(n)}: {c['name']}")
                       for b, n in blocks for c in b["checks"]],
            "verdict": "FAIL" if any(b["verdict"] != "PASS" for b, _ in blocks) else "PASS",
            "reportable": all(b["reportable"] for b, _ in blocks) and len(blocks) == len(docs),
            "verdict_line": "; ".join(f"{os.path.basename(n)}: {b['verdict_line']}"
                                      for b, n in blocks)}
    merged.pop("deferred_delivery", None)
    deferred = [d["deferred_delivery"] for d in docs if "deferred_delivery" in d]
    if deferred:
        total = {k: sum(x[k] for x in deferred)
                 for k in ("queued", "completed", "within_80s", "failed", "not_completed")}
        total["line"] = deferred_delivery_line(total)
        merged["deferred_delivery"] = total
    merged["merged_from"] = [{
        "file": os.path.basename(n),
        "run_id": d.get("run_id", ""),
        "home_warehouses": ranges_of(home_warehouses(d)[0]),
        "host": d["machine"]["host"],
        "start_warehouse": d["settings"]["start_warehouse"],
        "terminals": d["settings"]["terminals"],
        "tpmc": d["measurement"]["tpmc"],
        "command_line": d["command_line"],
    } for d, n in zip(docs, files)]
    return merged, warnings


def deferred_delivery_line(t):
    """The driver's summary line of the deferred Deliveries (driver/Compliance.cpp)."""
    share = 100.0 * t["within_80s"] / t["queued"] if t["queued"] else 0.0
    return (f"Deferred delivery: {t['queued']} queued, {t['completed']} completed, "
            f"{t['within_80s']} within 80 s ({share:.2f} %), {t['failed']} failed, "
            f"{t['not_completed']} not completed")


def weighted(pairs):
    total = sum(w for _, w in pairs)
    return sum(v * w for v, w in pairs) / total if total else 0.0


# ---------------------------------------------------------------------------
# SVG charts: plain elements, every data mark of class "datum".

E = html.escape


def fmt(value, digits=2):
    return f"{value:,.{digits}f}"


def ms(us):
    return us / 1000.0


def nice_ticks(low, high, count=5):
    if high <= low:
        high = low + 1
    raw = (high - low) / count
    step = 10 ** math.floor(math.log10(raw))
    for m in (1, 2, 5, 10):
        if raw <= m * step:
            step *= m
            break
    # From the step at or below low to the first at or above high.
    first = math.floor(low / step)
    last = math.ceil(high / step - 1e-9)
    return [k * step for k in range(first, last + 1)]


def log_ticks(low, high):
    ticks, e = [], math.floor(math.log10(low))
    while 10 ** e <= high * 1.0001:
        for m in (1, 2, 5):
            v = m * 10 ** e
            if low <= v <= high:
                ticks.append(v)
        e += 1
    return ticks


def tick_text(v):
    if v >= 1:
        return f"{v:,.0f}" if v == int(v) else f"{v:g}"
    return f"{v:g}"


class Frame:
    """The plotting area of a chart and its scales."""

    def __init__(self, width, height, left=70, right=20, top=30, bottom=45):
        self.width, self.height = width, height
        self.x0, self.x1 = left, width - right
        self.y0, self.y1 = height - bottom, top  # y grows upwards

    def lin(self, v, low, high, a, b):
        return a + (v - low) / (high - low) * (b - a) if high != low else a


def svg_open(name, title, frame, label):
    return [f'<figure><figcaption>{E(title)}</figcaption>',
            f'<svg class="chart" data-chart="{E(name)}" role="img" aria-label="{E(label)}" '
            f'viewBox="0 0 {frame.width} {frame.height}" width="{frame.width}" '
            f'height="{frame.height}" xmlns="http://www.w3.org/2000/svg">']


def svg_close(legend=None):
    out = ["</svg>"]
    if legend:
        out.append('<div class="legend">' + "".join(
            f'<span><i style="background:{c}"></i>{E(t)}</span>' for t, c in legend) + "</div>")
    out.append("</figure>")
    return out


def mqth_chart(runs, name="mqth"):
    """MQTh over time; runs: [(label, doc, colour)]. The first run's ramp-up is shaded."""
    f = Frame(920, 320)
    times = [p["time_s"] for _, d, _ in runs for p in d["points"]] or [1]
    values = [p["mqth"] for _, d, _ in runs for p in d["points"]] + \
             [d["measurement"]["tpmc"] for _, d, _ in runs]
    xmax = max(times)
    yt = nice_ticks(0, max(values + [1]) * 1.05)
    ymax = yt[-1]
    X = lambda v: f.lin(v, 0, xmax, f.x0, f.x1)
    Y = lambda v: f.lin(v, 0, ymax, f.y0, f.y1)
    out = svg_open(name, "MQTh over time (New-Orders per minute at each measurement point)", f,
                   "MQTh over time")
    start = runs[0][1]["measurement"]["start_s"]
    out.append(f'<rect class="ramp-up" x="{X(0):.1f}" y="{f.y1}" width="{X(start) - X(0):.1f}" '
               f'height="{f.y0 - f.y1}" fill="#eceff3"><title>ramp-up, 0 to {fmt(start, 1)} s'
               f'</title></rect>')
    out.append(f'<text x="{X(start / 2):.1f}" y="{f.y1 + 14}" class="note" '
               f'text-anchor="middle">ramp-up</text>')
    for v in yt:
        out.append(f'<line x1="{f.x0}" x2="{f.x1}" y1="{Y(v):.1f}" y2="{Y(v):.1f}" class="grid"/>'
                   f'<text x="{f.x0 - 6}" y="{Y(v) + 4:.1f}" text-anchor="end">{tick_text(v)}</text>')
    for v in nice_ticks(0, xmax, 8):
        if v <= xmax:
            out.append(f'<text x="{X(v):.1f}" y="{f.y0 + 18}" text-anchor="middle">{tick_text(v)}</text>')
    out.append(f'<text x="{(f.x0 + f.x1) / 2}" y="{f.height - 6}" text-anchor="middle">'
               f'seconds since the start</text>')
    out.append(f'<line x1="{f.x0}" x2="{f.x0}" y1="{f.y0}" y2="{f.y1}" class="axis"/>'
               f'<line x1="{f.x0}" x2="{f.x1}" y1="{f.y0}" y2="{f.y0}" class="axis"/>')
    legend = []
    for label, d, colour in runs:
        pts = d["points"]
        tpmc = d["measurement"]["tpmc"]
        out.append(f'<line class="tpmc" x1="{X(d["measurement"]["start_s"]):.1f}" '
                   f'x2="{X(d["measurement"]["end_s"]):.1f}" y1="{Y(tpmc):.1f}" y2="{Y(tpmc):.1f}" '
                   f'stroke="{colour}" stroke-dasharray="6 4"><title>{E(label)} tpmC {fmt(tpmc)}'
                   f'</title></line>')
        line = " ".join(f"{X(p['time_s']):.1f},{Y(p['mqth']):.1f}" for p in pts)
        out.append(f'<polyline class="series" points="{line}" fill="none" stroke="{colour}" '
                   f'stroke-width="2"/>')
        for p in pts:
            out.append(f'<circle class="datum" cx="{X(p["time_s"]):.1f}" cy="{Y(p["mqth"]):.1f}" '
                       f'r="3.5" fill="{colour}"><title>{E(label)} point {p["index"]}, '
                       f'{fmt(p["time_s"])} s: MQTh {fmt(p["mqth"])}'
                       f'{" (ramp-up)" if p["ramp_up"] else ""}</title></circle>')
        legend.append((f"{label}: MQTh, dashed: tpmC {fmt(tpmc)}", colour))
    return out + svg_close(legend)


def percentile_chart(runs, name="percentiles"):
    """Response-time percentiles per type on a log scale; runs: [(label, doc, colour)]."""
    keys = [k for k, _ in PERCENTILES]
    rows = []
    for t in range(5):
        for label, d, colour in runs:
            h = d["types"][t]["response_us"]
            rows.append((t, label, colour, [ms(h[k]) for k in keys], h["count"]))
    bar, gap = (11 if len(runs) == 1 else 9), 14
    per_type = len(runs) * len(keys) * bar + gap
    f = Frame(920, 40 + 5 * per_type + 40, left=110)
    values = [v for r in rows for v in r[3] if v > 0] or [1]
    low, high = 10 ** math.floor(math.log10(min(values))), 10 ** math.ceil(math.log10(max(values)))
    X = lambda v: f.lin(math.log10(max(v, low)), math.log10(low), math.log10(high), f.x0, f.x1)
    out = svg_open(name, "Response-time percentiles per type, ms (log scale; p50, p90, p95, p99, "
                   "p99.9 from top to bottom)", f, "response-time percentiles")
    for v in log_ticks(low, high):
        out.append(f'<line x1="{X(v):.1f}" x2="{X(v):.1f}" y1="{f.y1}" y2="{f.height - 40}" '
                   f'class="grid"/><text x="{X(v):.1f}" y="{f.height - 24}" '
                   f'text-anchor="middle">{tick_text(v)}</text>')
    out.append(f'<text x="{(f.x0 + f.x1) / 2}" y="{f.height - 6}" text-anchor="middle">'
               f'milliseconds</text>')
    y = f.y1
    for t in range(5):
        out.append(f'<text x="{f.x0 - 8}" y="{y + per_type / 2:.1f}" text-anchor="end" '
                   f'class="label">{E(TYPE_NAMES[t])}</text>')
        for (tt, label, colour, vals, count) in [r for r in rows if r[0] == t]:
            for k, v in zip(keys, vals):
                if count:
                    out.append(f'<rect class="datum" x="{f.x0}" y="{y:.1f}" '
                               f'width="{max(1.0, X(v) - f.x0):.1f}" height="{bar - 2}" '
                               f'fill="{colour}" opacity="{0.45 + 0.11 * keys.index(k):.2f}">'
                               f'<title>{E(label)} {E(TYPE_NAMES[t])} {k.replace("_", ".")}: '
                               f'{fmt(v, 3)} ms</title></rect>')
                    if len(runs) == 1:
                        out.append(f'<text class="value" x="{max(1.0, X(v) - f.x0) + f.x0 + 4:.1f}" '
                                   f'y="{y + bar - 3:.1f}">{k.replace("_", ".")} {fmt(v, 3)}</text>')
                y += bar
        y += gap
    legend = [(label, colour) for label, _, colour in runs] if len(runs) > 1 else None
    return out + svg_close(legend)


def distribution_chart(doc, name="distribution"):
    """Share of transactions that finished within a time, per type (log time axis)."""
    f = Frame(920, 320)
    hs = [Histogram(doc["types"][t]["response_us"]) for t in range(5)]
    values = [ms(h.min) for h in hs if h.count] + [ms(h.max) for h in hs if h.count]
    values = [max(v, 0.001) for v in values] or [1]
    low, high = 10 ** math.floor(math.log10(min(values))), 10 ** math.ceil(math.log10(max(values)))
    X = lambda v: f.lin(math.log10(min(max(v, low), high)), math.log10(low), math.log10(high),
                        f.x0, f.x1)
    Y = lambda share: f.lin(share, 0, 1, f.y0, f.y1)
    out = svg_open(name, "Response-time distribution: share of transactions finished within a "
                   "time (log scale)", f, "response-time distribution")
    for v in log_ticks(low, high):
        out.append(f'<line x1="{X(v):.1f}" x2="{X(v):.1f}" y1="{f.y1}" y2="{f.y0}" class="grid"/>'
                   f'<text x="{X(v):.1f}" y="{f.y0 + 18}" text-anchor="middle">{tick_text(v)}</text>')
    for share in (0, 0.25, 0.5, 0.75, 0.9, 1):
        out.append(f'<line x1="{f.x0}" x2="{f.x1}" y1="{Y(share):.1f}" y2="{Y(share):.1f}" '
                   f'class="grid"/><text x="{f.x0 - 6}" y="{Y(share) + 4:.1f}" '
                   f'text-anchor="end">{share * 100:g} %</text>')
    out.append(f'<text x="{(f.x0 + f.x1) / 2}" y="{f.height - 6}" text-anchor="middle">'
               f'milliseconds</text>')
    legend = []
    for t, h in enumerate(hs):
        if not h.count:
            continue
        pts = [(ms(h.min), 0.0)] + [(ms(last), share) for last, share in h.cumulative()]
        line = " ".join(f"{X(v):.1f},{Y(s):.1f}" for v, s in pts)
        out.append(f'<polyline class="datum" points="{line}" fill="none" stroke="{COLOURS[t]}" '
                   f'stroke-width="2"><title>{E(TYPE_NAMES[t])}: {h.count:,} transactions'
                   f'</title></polyline>')
        legend.append((TYPE_NAMES[t], COLOURS[t]))
    return out + svg_close(legend)


def mix_chart(doc, name="mix"):
    """Each type's share of the measured transactions against the deck's share."""
    counts = [doc["types"][t]["completed"] for t in range(5)]
    total = sum(counts)
    f = Frame(920, 40 + 5 * 30 + 30, left=110, right=150)
    X = lambda v: f.lin(v, 0, 50, f.x0, f.x1)
    out = svg_open(name, "Transaction mix, percent of the measured transactions (line: the "
                   "deck's share)", f, "transaction mix")
    for v in range(0, 51, 10):
        out.append(f'<line x1="{X(v):.1f}" x2="{X(v):.1f}" y1="{f.y1}" y2="{f.y1 + 150}" '
                   f'class="grid"/><text x="{X(v):.1f}" y="{f.y1 + 168}" '
                   f'text-anchor="middle">{v} %</text>')
    for t in range(5):
        share = 100.0 * counts[t] / total if total else 0.0
        y = f.y1 + t * 30
        out.append(f'<text x="{f.x0 - 8}" y="{y + 17}" text-anchor="end" class="label">'
                   f'{E(TYPE_NAMES[t])}</text>')
        out.append(f'<rect class="datum" x="{f.x0}" y="{y + 4}" width="{max(0.5, X(share) - f.x0):.1f}" '
                   f'height="18" fill="{COLOURS[t]}"><title>{E(TYPE_NAMES[t])}: {counts[t]:,} '
                   f'({fmt(share)} %)</title></rect>')
        out.append(f'<line x1="{X(DECK_SHARES[t]):.1f}" x2="{X(DECK_SHARES[t]):.1f}" y1="{y + 1}" '
                   f'y2="{y + 25}" class="target"/>')
        out.append(f'<text x="{X(share) + 6:.1f}" y="{y + 17}">{fmt(share)} % ({counts[t]:,})</text>')
    return out + svg_close()


# ---------------------------------------------------------------------------
# Page parts

CSS = """
body{font:14px/1.45 system-ui,-apple-system,"Segoe UI",Roboto,sans-serif;margin:24px auto;
max-width:980px;color:#1d2330;padding:0 16px}
h1{font-size:22px;margin:0 0 4px}h2{font-size:17px;margin:28px 0 8px;border-bottom:1px solid #d8dde5;
padding-bottom:4px}.sub{color:#5b6576;margin:0 0 16px}
.big{display:flex;gap:28px;flex-wrap:wrap;margin:12px 0 8px}.big div{background:#f4f6f9;
border-radius:6px;padding:10px 16px}.big b{display:block;font-size:26px}.big span{color:#5b6576}
table{border-collapse:collapse;margin:6px 0 12px;font-variant-numeric:tabular-nums}
td,th{padding:3px 10px;border-bottom:1px solid #e6e9ee;text-align:left;vertical-align:top}
td.n,th.n{text-align:right}th{background:#f4f6f9;font-weight:600}
.facts td:first-child{color:#5b6576}.warn{color:#a61e4d}.ok{color:#2b8a3e}
figure{margin:12px 0 18px}figcaption{font-weight:600;margin-bottom:4px}
svg text{font-size:11px;fill:#3b4452}svg .label{font-size:12px;fill:#1d2330}
svg .note{fill:#7a8494}svg .grid{stroke:#e3e7ed}svg .axis{stroke:#8a94a3}
svg .target{stroke:#1d2330;stroke-width:2}svg .value{font-size:8px}
.legend span{margin-right:16px;font-size:12px}.legend i{display:inline-block;width:12px;
height:12px;margin-right:5px;vertical-align:-1px;border-radius:2px}
pre{white-space:pre-wrap;margin:0;font-size:12px}
"""


def table(headers, rows, numeric=()):
    out = ["<table><tr>" + "".join(
        f'<th class="{"n" if i in numeric else ""}">{E(h)}</th>' for i, h in enumerate(headers)) + "</tr>"]
    for row in rows:
        out.append("<tr>" + "".join(
            f'<td class="{"n" if i in numeric else ""}">{c if isinstance(c, Raw) else E(str(c))}</td>'
            for i, c in enumerate(row)) + "</tr>")
    return out + ["</table>"]


class Raw(str):
    """Text that is already HTML."""


def facts_table(pairs):
    return ['<table class="facts">'] + [
        f"<tr><td>{E(k)}</td><td>{v if isinstance(v, Raw) else E(str(v))}</td></tr>" for k, v in pairs
    ] + ["</table>"]


def duration(ms_value):
    s = ms_value / 1000
    return f"{s / 60:g} min" if s >= 60 and s % 60 == 0 else f"{s:g} s"


def settings_pairs(doc):
    s = doc["settings"]
    homes = ranges_text(doc["home_warehouses"]) if doc["format_version"] >= 2 else \
        "not recorded (format version 1)"
    pairs = [("mode", mode_of(doc)), ("home warehouses", homes),
             ("database (-D)", s["database"]), ("warehouses (-W)", s["warehouses"]),
             ("first home warehouse (-w)", s["start_warehouse"]), ("terminals (-T)", s["terminals"]),
             ("run, ramp-up included (-R)", duration(s["run_duration_ms"])),
             ("ramp-up (-r)", duration(s["ramp_up_ms"])),
             ("report interval (-i)", duration(s["report_interval_ms"])),
             ("response histogram (-a, -x)", f'{s["response_steps"]} buckets over {duration(s["response_max_ms"])}'),
             ("think histogram (-b, -y)", f'{s["think_steps"]} buckets over {duration(s["think_max_ms"])}')]
    pairs += [(f"--{k}", v) for k, v in sorted(s["extensions"].items())]
    if "ramp_up" in doc:
        r = doc["ramp_up"]
        why = {"length": "after -r", "settled": "settled", "limit": "at -r, unsettled",
               "stopped": "stopped"}.get(r["reason"], r["reason"])
        varied = (f', the last 3 points varied by {r["variation_percent"]:.2f} %'
                  if "variation_percent" in r else "")
        pairs.append(("ramp-up ended", f'{why}, at {fmt(r["end_s"])} s after {r["points"]} points'
                                       f'{varied}'))
    pairs.append(("command line", " ".join(doc["command_line"])))
    pairs.append(("run id", doc.get("run_id", "not recorded (format version 1)")))
    return pairs


def engine_pairs(doc):
    e = doc["engine"]
    pairs = [("Firebird", e["firebird_version"]), ("engine version", e["engine_version"]),
             ("connection", e["connection"] + (f' ({e["protocol"]})' if e["protocol"] else "")),
             ("database file", e["database_file"] or e["database"]),
             ("database identity", e.get("database_id", "not recorded")),
             ("forced writes", "on" if e["forced_writes"] else "off (not durable)"),
             ("page size", f'{e["page_size"]:,} bytes'),
             ("page buffers", f'{e["page_buffers"]:,} pages ({e["page_buffers"] * e["page_size"] / 2**20:,.0f} MiB)'),
             ("database size", f'{e["database_bytes"] / 2**20:,.1f} MiB ({e["database_pages"]:,} pages)'),
             ("warehouses in the database", e["warehouses"] if e["warehouses"] >= 0 else "unknown"),
             ("GC policy", f'{e["gc_policy"]["value"]} ({e["gc_policy"]["source"]})'),
             ("server mode", f'{e["server_mode"]["value"]} ({e["server_mode"]["source"]})'),
             ("ODS", e["ods"]), ("sweep interval", e["sweep_interval"])]
    pairs += engine_setting_pairs(e)
    if doc["engine_error"]:
        pairs.append(("could not read", Raw(f'<span class="warn">{E(doc["engine_error"])}</span>')))
    return pairs


def engine_setting_pairs(e):
    """The engine's configuration as read: where from, and one pair per active
    firebird.conf setting, so that a comparison names each that differs."""
    if "settings" not in e:
        return [("engine settings", "unknown (not readable from this machine)"
                 if e["connection"] == "remote" else "unknown")]
    pairs = [("engine settings", f'read from {e.get("config_root", "")}/firebird.conf')]
    for line in e["settings"]:
        name, _, value = line.partition("=")
        pairs.append((f"firebird.conf: {name.strip()}", value.strip()))
    return pairs


def machine_pairs(doc):
    m = doc["machine"]
    pairs = [("host", m["host"]), ("cpu", m["cpu"]), ("cores", m["cores"]),
             ("memory", f'{m["memory_bytes"] / 2**30:,.1f} GiB'), ("kernel", m["kernel"])]
    if "trust" in doc:
        t = doc["trust"]
        text = (f'{t["other_cpu_percent"]:.1f} % of the CPU used by other processes, '
                f'{t["steal_percent"]:.1f} % stolen, in the measurement interval')
        pairs.append(("trust figure", Raw(E(text)) if t["trusted"] else Raw(
            f'<span class="warn">{E(text)} (above {t["other_cpu_limit_percent"]:g} % or '
            f'{t["steal_limit_percent"]:g} %: the figure may not repeat)</span>')))
    pairs += hand_off_pairs(doc)
    return pairs


def hand_off_text(h):
    """The machine's hand-off probe in words; None when the document has none."""
    if "across_cpus_us" not in h:
        return f'{h["same_cpu_us"]:.1f} \u00b5s a round trip on one CPU (one CPU only)'
    return (f'{h["across_cpus_us"]:.1f} \u00b5s a round trip across CPUs {h["first_cpu"]} and '
            f'{h["second_cpu"]}, {h["same_cpu_us"]:.1f} \u00b5s on one: {h["ratio"]:.1f}x')


def hand_off_pairs(doc):
    """The hand-off probe beside the trust figure; a warning where it is slow."""
    h = doc["machine"].get("hand_off")
    if h is None:
        return []
    text = hand_off_text(h)
    if not h["slow"]:
        return [("hand-off", text)]
    return [("hand-off", Raw(
        f'<span class="warn">{E(text)} (above {h["slow_limit_ratio"]:g}x: sessions of one '
        f'database will not scale on this machine: see docs/loading-and-sessions.md)</span>'))]


def types_table(doc):
    rows = []
    for t in range(5):
        x = doc["types"][t]
        h = x["response_us"]
        counts = [x["name"], f'{x["completed"]:,}', f'{x["rolled_back"]:,}', f'{x["failed"]:,}']
        if not x["completed"]:
            rows.append(counts + [NO_TRANSACTIONS] + [""] * (len(PERCENTILES) + 2))
            continue
        rows.append(counts + [fmt(ms(h["min"]), 3), fmt(ms(h["mean"]), 3)] +
                    [fmt(ms(h[k]), 3) for k, _ in PERCENTILES] + [fmt(ms(h["max"]), 3)])
    return table(["type", "completed", "rolled back", "failed", "min", "mean", "p50", "p90", "p95",
                  "p99", "p99.9", "max"], rows, numeric=range(1, 12))


def report_table(doc):
    rows = []
    for t in range(5):
        x = doc["types"][t]
        r, k, th = x["report_s"], x["keying_s"], x["think_s"]
        if not x["completed"]:
            rows.append([x["name"], NO_TRANSACTIONS] + [""] * 5)
            continue
        rows.append([x["name"], fmt(r["p90"], 3), fmt(r["min"], 3), fmt(r["average"], 3),
                     fmt(r["max"], 3), fmt(k["average"]), fmt(th["average"])])
    return table(["type", "90th %ile", "minimum", "average", "maximum", "keying, average",
                  "think, average"], rows, numeric=range(1, 7))


def failures_part(doc):
    if "failures" not in doc:
        return ["<p>No failures block in this result.</p>"]
    f = doc["failures"]
    out = [f'<p class="{"warn" if f["total"] else "ok"}">{f["total"]:,} failed transactions.</p>']
    if f.get("reconnections"):
        out.append(f'<p class="warn">{f["reconnections"]:,} reconnections.</p>')
    if f.get("terminals_cancelled_at_end"):
        out.append(f'<p class="warn">{f["terminals_cancelled_at_end"]:,} terminals still in a '
                   f'transaction at the end of the shutdown wait, their calls cancelled.</p>')
    if f.get("terminal_time_stalled_ms"):
        share = f["terminal_time_stalled_ms"] * 100 / f["terminal_time_ms"] if f.get("terminal_time_ms") else 0
        out.append(f'<p class="warn">{f["terminal_time_stalled_ms"] / 1000:,.2f} s of terminal time in '
                   f'stalled calls (beyond {f.get("stall_limit_ms", 0) / 1000:.2f} s), {share:.2f} % '
                   f'of the terminals\' measured time.</p>')
    late = f.get("after_cancel")
    if late and (late["committed_late"] or late["failed"] or late["unknown"] or late["not_returned"]):
        out.append(f'<p class="warn">After the cancel: {late["committed_late"]:,} committed late, '
                   f'{late["failed"]:,} failed, {late["unknown"]:,} of unknown outcome, '
                   f'{len(late["not_returned"]):,} calls not returned'
                   + (f' ({E(", ".join(late["not_returned"][:20]))}'
                      f'{", ..." if len(late["not_returned"]) > 20 else ""})' if late["not_returned"] else "")
                   + '.</p>')
    if f["groups"]:
        out += table(["type", "SQL code", "count", "error"],
                     [[g["type"], g["sqlcode"], f'{g["count"]:,}', Raw(f'<pre>{E(g["text"])}</pre>')]
                      for g in f["groups"]], numeric=(1, 2))
    return out


AUDIT_CENTS = re.compile(r"database (-?\d+), driver (-?\d+), unknown outcome up to "
                         r"\+(\d+)/-(\d+) \(cents\)")


def audit_detail(detail):
    """A check's detail with amounts in the console's units (2 decimals), not cents."""
    m = AUDIT_CENTS.match(detail)
    if not m:
        return detail
    money = [f"{int(v) / 100:.2f}" for v in m.groups()]
    return (f"database {money[0]}, driver {money[1]}, unknown outcome up to +{money[2]}/-{money[3]}"
            + detail[m.end():])


def audit_part(doc):
    if "audit" not in doc:
        return ["<p>No audit in this result.</p>"]
    a = doc["audit"]
    verdict = a.get("verdict") or ("holds" if a["passed"] else "mismatch")
    out = [f'<p class="{"ok" if a["passed"] else "warn"}">Audit verdict: {E(verdict)}</p>']
    out += table(["check", "verdict", "detail"],
                 [[c["name"], Raw(f'<span class="{"ok" if c["passed"] else "warn"}">'
                                  f'{E(c.get("verdict") or ("holds" if c["passed"] else "mismatch"))}'
                                  '</span>'), audit_detail(c["detail"])]
                  for c in a["checks"]])
    return out


def compliance_part(doc):
    """The standard mode's compliance block and deferred Deliveries, as printed."""
    out = []
    if "deferred_delivery" in doc:
        d = doc["deferred_delivery"]
        out.append(f'<p class="{"warn" if d["failed"] or d["not_completed"] else "ok"}">'
                   f'{E(d["line"])}</p>')
        out += table(["queued", "completed", "within 80 s", "failed", "not completed"],
                     [[f'{d[k]:,}' for k in ("queued", "completed", "within_80s", "failed",
                                            "not_completed")]], numeric=range(5))
    if "compliance" in doc:
        c = doc["compliance"]
        out.append(f'<p class="{"ok" if c["verdict"] == "PASS" else "warn"}">'
                   f'{E(c["verdict_line"])}</p>')
        out += table(["check", "value", "limit", "verdict"],
                     [[x["name"], x["value"], x["limit"],
                       Raw(f'<span class="{"ok" if x["verdict"] == "PASS" else "warn"}">'
                           f'{E(x["verdict"])}</span>')] for x in c["checks"]])
    return out


def load_page(doc, title):
    """The page of a quarfill load: its tables, rows per second, parts and the engine after."""
    s, st = doc["settings"], doc["status"]
    parts = s.get("extensions", {}).get("parts", "1")
    ok = st["result"] == "completed"
    body = [f"<h1>{E(title)}</h1>",
            f'<p class="sub">{E(doc["started_at"])} to {E(doc["ended_at"])} · '
            f'{E(doc["machine"]["host"])} · <b class="{"ok" if ok else "warn"}">'
            f'{E(st["result"])}</b> (exit status {st["exit_status"]})</p>']
    if st["failed_groups"]:
        body.append(f'<p class="warn">failed groups: {E(", ".join(st["failed_groups"]))}</p>')
    body.append('<div class="big">'
                f'<div><b>{doc["rows"]:,}</b><span>rows, all tables</span></div>'
                f'<div><b>{fmt(doc["seconds"], 1)} s</b><span>the whole load</span></div>'
                f'<div><b>{fmt(doc["rows_per_second"], 0)}</b><span>rows per second</span></div>'
                f'<div><b>{E(str(s["start_warehouse"]))} to {E(str(s["warehouses"]))}</b>'
                f'<span>warehouses loaded</span></div>'
                f'<div><b>{E(str(parts))}</b><span>parts per group (--parts)</span></div>'
                "</div>")
    body += load_chart(doc)
    body.append("<h2>Tables</h2>")
    body += table(["table", "group", "rows", "seconds", "rows per second"],
                  [[t["name"], t["group"], f'{t["rows"]:,}', fmt(t["seconds"], 3),
                    fmt(t["rows_per_second"], 0)] for t in doc["tables"]], numeric=(2, 3, 4))
    body.append("<h2>Settings</h2>")
    pairs = [("database (-D)", s["database"]), ("warehouses (-W)", s["warehouses"]),
             ("first warehouse (-s)", s["start_warehouse"]), ("batch size (-b)", s["batch_size"]),
             ("scale (-c)", s["scale"]), ("groups (-t)", ", ".join(s["groups"])),
             ("parts (--parts)", parts)]
    pairs += [(f"--{k}", v) for k, v in sorted(s.get("extensions", {}).items()) if k != "parts"]
    pairs.append(("command line", " ".join(doc["command_line"])))
    body += facts_table(pairs)
    body.append("<h2>Engine and database after the load</h2>")
    if "engine" in doc:
        body += facts_table(engine_pairs(dict(doc, engine_error=doc.get("engine_error", ""))))
    else:
        body.append('<p class="warn">Not read: ' + E(doc.get("engine_error", "no engine facts")) + "</p>")
    body.append("<h2>Machine</h2>")
    body += facts_table(machine_pairs(doc) + readings_pairs(doc))
    return page_html(title, body, doc)


def load_chart(doc, name="load"):
    """Rows per second of each table, bars, with its rows and seconds."""
    tables = doc["tables"]
    f = Frame(920, 40 + max(1, len(tables)) * 28 + 40, left=110, right=190)
    high = nice_ticks(0, max([t["rows_per_second"] for t in tables] + [1]) * 1.05)
    X = lambda v: f.lin(v, 0, high[-1], f.x0, f.x1)
    out = svg_open(name, "Rows per second of each table (all parts)", f, "rows per second")
    bottom = f.y1 + len(tables) * 28
    for v in high:
        out.append(f'<line x1="{X(v):.1f}" x2="{X(v):.1f}" y1="{f.y1}" y2="{bottom}" class="grid"/>'
                   f'<text x="{X(v):.1f}" y="{bottom + 18}" text-anchor="middle">{tick_text(v)}</text>')
    out.append(f'<text x="{(f.x0 + f.x1) / 2}" y="{f.height - 6}" text-anchor="middle">'
               f'rows per second</text>')
    groups = ["item", "warehouse", "customer", "orders"]
    for i, t in enumerate(tables):
        y = f.y1 + i * 28
        colour = COLOURS[groups.index(t["group"]) % 5 if t["group"] in groups else 4]
        out.append(f'<text x="{f.x0 - 8}" y="{y + 17}" text-anchor="end" class="label">'
                   f'{E(t["name"])}</text>')
        out.append(f'<rect class="datum" x="{f.x0}" y="{y + 4}" '
                   f'width="{max(0.5, X(t["rows_per_second"]) - f.x0):.1f}" height="18" '
                   f'fill="{colour}"><title>{E(t["name"])}: {t["rows"]:,} rows in '
                   f'{fmt(t["seconds"], 3)} s, {fmt(t["rows_per_second"], 0)} rows/s</title></rect>')
        out.append(f'<text x="{X(t["rows_per_second"]) + 6:.1f}" y="{y + 17}">'
                   f'{fmt(t["rows_per_second"], 0)} ({t["rows"]:,} rows, {fmt(t["seconds"], 1)} s)</text>')
    legend = [(g, COLOURS[k]) for k, g in enumerate(groups) if any(t["group"] == g for t in tables)]
    return out + svg_close(legend)


def page_html(title, body, data=None, refresh=None):
    out = ["<!DOCTYPE html>", '<html lang="en"><head><meta charset="utf-8">',
           '<meta name="viewport" content="width=device-width, initial-scale=1">',
           # Nothing may be fetched: the page opens offline and leaks nothing.
           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
           "style-src 'unsafe-inline'; img-src data:\">",
           f"<title>{E(title)}</title><style>{CSS}</style></head><body>"]
    if refresh:  # a page that follows a run reloads itself
        out.insert(3, f'<meta http-equiv="refresh" content="{int(refresh)}">')
    out += body
    if data is not None:
        # The result itself rides along, inert, for whoever wants the numbers.
        text = json.dumps(data, separators=(",", ":"), allow_nan=False).replace("<", "\\u003c")
        out.append(f'<script type="application/json" id="result-data">{text}</script>')
    out.append("</body></html>")
    return "\n".join(out) + "\n"


def verdict_lines(doc):
    """The run's verdicts in the console's own words, in the console's order:
    the trust warning, what the audit left to a system audit, the audit's
    verdict, the compliance verdict of a standard run. [(line, good)]."""
    out = []
    t = doc.get("trust")
    if t and not t["trusted"]:
        missed = (" (the local server's process was not found and counts as other)"
                  if t.get("local_server") == "not found" else "")
        out.append((f"Trust warning: other processes used {t['other_cpu_percent']:.1f} % of the "
                    f"machine's CPU and {t['steal_percent']:.1f} % was stolen in the measurement "
                    f"interval (above {t['other_cpu_limit_percent']:.0f} % or "
                    f"{t['steal_limit_percent']:.0f} %): the figure may not repeat{missed}", False))
    a = doc.get("audit")
    if a:
        names = dict(AUDIT_FIGURES)
        left = a.get("left_to_system_audit") or []
        if left:
            out.append((f"Left to a system audit ({a.get('tables_reason', '')}): " +
                        ", ".join(names.get(k, k) for k in left), False))
        verdict = a.get("verdict") or ("holds" if a["passed"] else "mismatch")
        out.append((f"Audit verdict: {verdict}", a["passed"]))
    c = doc.get("compliance")
    if c:
        out.append((c["verdict_line"], c["verdict"] == "PASS" and c["reportable"]))
    return out


def verdict_cards(doc):
    """The verdicts as the page's first cards, under the big figures."""
    lines = verdict_lines(doc)
    if not lines:
        return []
    return (['<div class="verdicts">'] +
            [f'<p class="{"ok" if good else "warn"}">{E(line)}</p>' for line, good in lines] +
            ["</div>"])


def run_page(doc, title, warnings, system=None):
    """system: parts of a launched system's page, shown after the big figures."""
    m = doc["measurement"]
    merged = doc.get("merged_from")
    verdict = doc["verdict"]
    body = [f"<h1>{E(title)}</h1>",
            f'<p class="sub">{E(doc["started_at"])} to {E(doc["ended_at"])} · '
            f'{E(doc["machine"]["host"] if not merged else str(len(merged)) + " drivers")} · '
            f'{E(mode_of(doc))} mode · '
            f'verdict <b>{E(verdict["result"])}</b> (exit status {verdict["exit_status"]})</p>']
    for w in warnings:
        body.append(f'<p class="warn">{E(w)}</p>')
    for r in verdict["reasons"]:
        body.append(f'<p class="warn">{E(r)}</p>')
    e = doc["engine"]
    body.append('<div class="big">'
                f'<div><b>{fmt(m["tpmc"])}</b><span>tpmC</span></div>'
                f'<div><b>{m["new_orders"]:,}</b><span>New-Orders measured</span></div>'
                f'<div><b>{m["transactions"]:,}</b><span>transactions, all types</span></div>'
                f'<div><b>{fmt(m["end_s"] - m["start_s"], 1)} s</b><span>measurement interval</span></div>'
                f'<div><b>{"on" if e["forced_writes"] else "off"}</b><span>forced writes</span></div>'
                f'<div><b>{E(e["gc_policy"]["value"])}</b><span>GC policy</span></div>'
                "</div>")
    body += verdict_cards(doc)
    body += system or []
    body += mqth_chart([("run" if not system else "system", doc, COLOURS[0])])
    body += reading_charts(doc)
    over_time = throughput_chart(doc) + latency_chart(doc, "p90") + latency_chart(doc, "p99")
    if over_time:
        body.append("<h2>Over time</h2>")
        body += over_time
    body.append("<h2>Response times</h2>")
    body.append("<p>From the fine histograms (microsecond clock, at most 1 % error), in ms; "
                "the measurement interval only.</p>")
    body += types_table(doc)
    body += percentile_chart([("run", doc, COLOURS[0])])
    body += distribution_chart(doc)
    body.append("<h2>Mix</h2>")
    body += mix_chart(doc)
    body.append("<h2>The console report's figures</h2>")
    body.append("<p>Seconds, from the fixed buckets of -a and -x, as the driver printed them.</p>")
    body += report_table(doc)
    body.append("<h2>Failures</h2>")
    body += failures_part(doc)
    body.append("<h2>Audit</h2>")
    body += audit_part(doc)
    if "compliance" in doc or "deferred_delivery" in doc:
        body.append("<h2>Compliance with the TPC-C limits</h2>")
        body += compliance_part(doc)
    if merged and not system:  # a system's page has its own, with each driver's end
        body.append("<h2>Drivers</h2>")
        body += table(["file", "host", "home warehouses", "terminals", "tpmC"],
                      [[x["file"], x["host"],
                        ranges_text(x["home_warehouses"]) if "home_warehouses" in x
                        else f'from {x["start_warehouse"]}', x["terminals"], fmt(x["tpmc"])]
                       for x in merged], numeric=(3, 4))
    body.append("<h2>Settings</h2>")
    body += facts_table(settings_pairs(doc))
    body.append("<h2>Engine and database</h2>")
    body += facts_table(engine_pairs(doc))
    body.append("<h2>Machine</h2>")
    body += facts_table(machine_pairs(doc))
    return page_html(title, body, doc)


# ---------------------------------------------------------------------------
# Over time: throughput per second, latency per point, and the engine's and
# the machine's side of every point.


def line_chart(name, title, label, series, y_label, xmax, ramp_up_s=None, height=240):
    """Lines over seconds since the start; series: [(legend, colour, [(x, y, tip)])]."""
    f = Frame(920, height)
    values = [y for _, _, pts in series for _, y, _ in pts]
    # From 0 up, or down where a value lies below it (a marker gap can).
    yt = nice_ticks(min(values + [0]), max(values + [1e-9]) * 1.05 or 1)
    ymin, ymax = yt[0], yt[-1] if yt[-1] > yt[0] else yt[0] + 1
    xmax = xmax or 1
    X = lambda v: f.lin(v, 0, xmax, f.x0, f.x1)
    Y = lambda v: f.lin(v, ymin, ymax, f.y0, f.y1)
    out = svg_open(name, title, f, label)
    if ramp_up_s:
        out.append(f'<rect class="ramp-up" x="{X(0):.1f}" y="{f.y1}" width="{X(ramp_up_s) - X(0):.1f}" '
                   f'height="{f.y0 - f.y1}" fill="#eceff3"><title>ramp-up</title></rect>')
    for v in yt:
        out.append(f'<line x1="{f.x0}" x2="{f.x1}" y1="{Y(v):.1f}" y2="{Y(v):.1f}" class="grid"/>'
                   f'<text x="{f.x0 - 6}" y="{Y(v) + 4:.1f}" text-anchor="end">{tick_text(v)}</text>')
    for v in nice_ticks(0, xmax, 8):
        if v <= xmax:
            out.append(f'<text x="{X(v):.1f}" y="{f.y0 + 18}" text-anchor="middle">{tick_text(v)}</text>')
    out.append(f'<text x="{(f.x0 + f.x1) / 2}" y="{f.height - 6}" text-anchor="middle">'
               f'seconds since the start</text>')
    out.append(f'<text x="14" y="{(f.y0 + f.y1) / 2:.1f}" text-anchor="middle" '
               f'transform="rotate(-90 14 {(f.y0 + f.y1) / 2:.1f})">{E(y_label)}</text>')
    out.append(f'<line x1="{f.x0}" x2="{f.x0}" y1="{f.y0}" y2="{f.y1}" class="axis"/>'
               f'<line x1="{f.x0}" x2="{f.x1}" y1="{f.y0}" y2="{f.y0}" class="axis"/>')
    legend = []
    for legend_text, colour, pts in series:
        if not pts:
            continue
        line = " ".join(f"{X(x):.1f},{Y(y):.1f}" for x, y, _ in pts)
        out.append(f'<polyline class="series" data-series="{E(legend_text)}" points="{line}" '
                   f'fill="none" stroke="{colour}" stroke-width="1.6"/>')
        if len(pts) <= 400:
            for x, y, tip in pts:
                out.append(f'<circle class="datum" cx="{X(x):.1f}" cy="{Y(y):.1f}" r="2.5" '
                           f'fill="{colour}"><title>{E(tip)}</title></circle>')
        legend.append((legend_text, colour))
    return out + svg_close(legend)


def run_span_s(doc):
    """The x range of the charts over time: up to the last point, as the MQTh chart."""
    return max([p["time_s"] for p in doc["points"]] + [1])


def throughput_chart(doc, name="throughput"):
    """Transactions per second of each type and of all types."""
    # The seconds of the shutdown after the last point are left out.
    seconds = doc.get("per_second", {}).get("counts", [])[:int(run_span_s(doc))]
    if not seconds:
        return []
    series = [("all types", "#333333",
               [(i + 1, sum(c), f"second {i + 1}: {sum(c)} transactions") for i, c in enumerate(seconds)])]
    for t, key in enumerate(TYPE_KEYS):
        series.append((TYPE_NAMES[t], COLOURS[t],
                       [(i + 1, c[t], f"second {i + 1}: {c[t]} {TYPE_NAMES[t]}")
                        for i, c in enumerate(seconds)]))
    return line_chart(name, "Throughput per second (transactions that ended in each second)",
                      "throughput per second", series, "transactions per second", run_span_s(doc),
                      doc["measurement"]["start_s"])


def latency_chart(doc, key="p90", name=None):
    """Per type the response-time percentile key of each point, ms."""
    pts = [p for p in doc["points"] if "latency_us" in p]
    if not any(x["count"] for p in pts for x in p["latency_us"].values()):
        return []
    series = []
    for t, type_key in enumerate(TYPE_KEYS):
        series.append((TYPE_NAMES[t], COLOURS[t], [
            (p["time_s"], p["latency_us"][type_key][key] / 1000.0,
             f'point {p["index"]}, {fmt(p["time_s"])} s, {TYPE_NAMES[t]}: '
             f'p50 {ms(p["latency_us"][type_key]["p50"])} ms, p90 {ms(p["latency_us"][type_key]["p90"])} ms, '
             f'p99 {ms(p["latency_us"][type_key]["p99"])} ms, max {ms(p["latency_us"][type_key]["max"])} ms, '
             f'{p["latency_us"][type_key]["count"]} transactions')
            for p in pts if p["latency_us"][type_key]["count"]]))
    return line_chart(name or f"latency-{key}",
                      f"Response time over time: {key} of each point, per type (ms)",
                      f"{key} response time over time", series, f"{key}, ms", run_span_s(doc),
                      doc["measurement"]["start_s"])


# The engine's and the machine's charts: (name, title, y label, [(legend, value of a point)]).
def per_second(field):
    return lambda p: p["engine"][field] / max(p["span_ms"] / 1000.0, 1e-9) if p.get("engine") else None


READING_CHARTS = [
    ("transactions", "Transaction markers: the gaps (a growing gap holds garbage collection back)",
     "transactions", [("OST - OIT (sweep gap)", lambda p: p["engine"]["sweep_gap"] if p.get("engine") else None),
                      ("next - OAT", lambda p: p["engine"]["active_gap"] if p.get("engine") else None)]),
    ("pages", "Pages per second: reads and writes of the page cache", "pages per second",
     [("reads", per_second("page_reads")), ("writes", per_second("page_writes")),
      ("marks / 10", lambda p: per_second("page_marks")(p) / 10 if p.get("engine") else None)]),
    ("fetches", "Page fetches per second", "fetches per second", [("fetches", per_second("page_fetches"))]),
    ("garbage", "Garbage collection: record back-outs, purges and expunges per second",
     "records per second", [("back-outs", per_second("record_backouts")),
                            ("purges", per_second("record_purges")),
                            ("expunges", per_second("record_expunges"))]),
    ("records", "Records inserted, updated and deleted per second", "records per second",
     [("inserts", per_second("record_inserts")), ("updates", per_second("record_updates")),
      ("deletes", per_second("record_deletes"))]),
    ("memory", "The engine's memory in use (MB)", "MB",
     [("memory used", lambda p: p["engine"]["memory_used"] / 1e6 if p.get("engine") else None)]),
    ("cpu", "The driver machine's processor time (percent)", "percent",
     [(k, (lambda k: lambda p: p["cpu_percent"][k] if p.get("cpu_percent") else None)(k))
      for k in ("user", "system", "iowait", "steal")]),
    ("disk", "The database disk: operations per second", "operations per second",
     [(k, (lambda k: lambda p: p["disk"][k] / max(p["span_ms"] / 1000.0, 1e-9)
           if isinstance(p.get("disk"), dict) else None)(k)) for k in ("reads", "writes")]),
]


def reading_charts(doc):
    """The engine's and the machine's side of every point, charted under MQTh."""
    pts = [p for p in doc["points"] if "reading_ms" in p]
    if not pts:
        return []
    out = ["<h2>The engine and the machine at every point</h2>",
           "<p>Read at each measurement point on an attachment of the driver's own from the "
           "engine's monitoring tables, and from the driver machine's /proc; counters as rates "
           "over the point.</p>"]
    for name, title, y_label, lines in READING_CHARTS:
        series = []
        for i, (legend, value) in enumerate(lines):
            data = []
            for p in pts:
                v = value(p)
                if v is not None:
                    data.append((p["time_s"], v, f'point {p["index"]}, {fmt(p["time_s"])} s: {legend} {fmt(v)}'))
            series.append((legend, COLOURS[i % len(COLOURS)], data))
        if any(data for _, _, data in series):
            out += line_chart(f"reading-{name}", title, title, series, y_label, run_span_s(doc),
                              doc["measurement"]["start_s"], height=200)
    return out


def readings_pairs(doc):
    r = doc.get("readings")
    pairs = []
    if r:
        pairs += [("engine readings", f'{r["mode"]}: {r["state"]}'), ("database disk", r["disk"]),
                  ("slowest engine reading", f'{fmt(r["max_reading_ms"])} ms')]
    if "affinity" in doc:
        pairs.append(("CPU affinity", f'{doc["affinity"]["cores"]} cores: {doc["affinity"]["cpus"]}'))
    if "load_average" in doc:
        for when in ("start", "end"):
            la = doc["load_average"][when]
            pairs.append((f"load average at the {when}", " ".join(fmt(v) for v in la) if la else "unknown"))
    return pairs


# ---------------------------------------------------------------------------
# A system launched over several hosts (scripts/launch.sh): its verdict, a
# row per driver and each driver's line over time.

LAUNCH_FORMAT = "derozev-launch"
LAUNCH_KIND = {
    "database": TEXT,
    "warehouses": Int(1, MAX_WAREHOUSES),
    "start_at": TEXT,
    "settings": Arr(TEXT),
    "drivers": Arr({"index": Int(1), "host": TEXT, "home_warehouses": RANGES,
                    "exit_status": Int(0, 255), "log": TEXT, "result": TEXT,
                    "database?": TEXT}, least=1),
    "audit": {"verdict": Enum("holds", "uncertain", "mismatch", "not made", "not available"),
              "note": TEXT},
    "independent_systems?": BOOL,
}


def load_launch(path):
    """The launch document and its drivers' results: [(driver, doc or None, why)]."""
    doc = read_document(path)
    if not isinstance(doc, dict) or doc.get("format") != LAUNCH_FORMAT or doc.get("format_version") != 1:
        raise InputError(f"{path}: not a {LAUNCH_FORMAT} document of format_version 1")
    drivers = doc.get("drivers")
    if isinstance(drivers, list):
        for d in drivers:
            if isinstance(d, dict) and d.get("result") is None:
                d["result"] = ""  # none: checked as text, read as missing
    checked(doc, LAUNCH_KIND, path)
    folder = os.path.dirname(path)
    loaded = []
    for d in doc["drivers"]:
        name = d["result"]
        if not name:
            loaded.append((d, None, "left no result"))
            continue
        if os.path.basename(name) != name:
            raise InputError(f"{path}: drivers: result {name!r} is not a file name beside it")
        kind, result = load(os.path.join(folder, name))
        if kind != RUN:
            raise InputError(f"{path}: {name}: not a {FORMAT} document")
        loaded.append((d, result, ""))
    return doc, loaded


def driver_name(d):
    return f"driver {d['index']} on {d['host']}"


def system_verdict(launch, loaded, merge_problems):
    """The lines that fail the system; none when it passed. A system audit that
    could not be made or found a mismatch fails it; one not available does not."""
    failed = []
    for d, result, why in loaded:
        if result is None:
            failed.append(f"{driver_name(d)}: exit status {d['exit_status']}, {why}")
        elif d["exit_status"] != 0 or result["verdict"]["result"] != "completed":
            failed.append(f"{driver_name(d)}: exit status {d['exit_status']}, verdict "
                          f"{result['verdict']['result']}")
    failed += [f"not one system: {p}" for p in merge_problems]
    audit = launch["audit"]
    if audit["verdict"] in ("mismatch", "not made"):
        failed.append(f"system audit: {audit['verdict']}" +
                      (f" ({audit['note']})" if audit["note"] else ""))
    return failed


def system_parts(launch, loaded, failed):
    out = []
    if failed:
        out.append('<p class="warn"><b>System verdict: failed</b></p><ul>')
        out += [f'<li class="warn">{E(line)}</li>' for line in failed]
        out.append("</ul>")
    else:
        out.append('<p class="ok"><b>System verdict: passed</b>: every driver completed its '
                   'run from the shared start.</p>')
    out.append(f'<p>Start at {E(launch["start_at"])} on every host; database '
               f'{E(launch["database"])}, {launch["warehouses"]:,} warehouses; settings '
               f'{E(" ".join(launch["settings"]) or "(none)")}.</p>')
    audit = launch["audit"]
    good = audit["verdict"] in ("holds", "uncertain")
    out.append(f'<p class="{"ok" if good else "warn"}">System audit: {E(audit["verdict"])}'
               f'{" (" + E(audit["note"]) + ")" if audit["note"] else ""}'
               f'{", see system-audit.txt" if good else ""}</p>')
    out.append("<h2>Drivers</h2>")
    rows = []
    for d, result, why in loaded:
        if result is None:
            rows.append([d["index"], d["host"], ranges_text(d["home_warehouses"]),
                         d["exit_status"], Raw(f'<span class="warn">{E(why)}</span>'), "", "", ""])
            continue
        m = result["measurement"]
        start = result.get("start_at", {})
        verdict = result["verdict"]["result"]
        rows.append([d["index"], d["host"], ranges_text(d["home_warehouses"]), d["exit_status"],
                     Raw(E(verdict) if verdict == "completed" and d["exit_status"] == 0
                         else f'<span class="warn">{E(verdict)}</span>'),
                     result["settings"]["terminals"], fmt(m["tpmc"]),
                     str(start.get("late_ms", "")) if isinstance(start, dict) else ""])
    out += table(["driver", "host", "home warehouses", "exit status", "verdict", "terminals",
                  "tpmC", "start late, ms"], rows, numeric=(0, 3, 5, 6, 7))
    runs = [(driver_name(d), result, COLOURS[i % len(COLOURS)])
            for i, (d, result, _) in enumerate(loaded) if result is not None]
    if runs:
        out.append("<h2>Each driver over time</h2>")
        out += mqth_chart(runs, name="drivers")
    return out


SYSTEMS_FORMAT = "derozev-systems"


def systems_statement(count):
    return (f"{count} independent TPC-C systems, each its own database with its own warehouses "
            f"and its own audit, started at one time: the sum of their tpmC is not one "
            f"database's tpmC")


def systems_document(launch, loaded, failed):
    """The merged document of independent systems (schema/derozev-systems.schema.json)."""
    systems = []
    for d, result, why in loaded:
        x = {"index": d["index"], "host": d["host"], "database": d.get("database", ""),
             "warehouses": launch["warehouses"], "exit_status": d["exit_status"],
             "result": d["result"] or None}
        if result is not None:
            audit = result.get("audit", {})
            x.update(verdict=result["verdict"]["result"], tpmc=result["measurement"]["tpmc"],
                     terminals=result["settings"]["terminals"],
                     audit=audit.get("verdict", "passed" if audit.get("passed") else "not made"))
        else:
            x.update(verdict=why, tpmc=None, terminals=None, audit="not made")
        systems.append(x)
    return {"format": SYSTEMS_FORMAT, "format_version": 1, "independent_systems": len(systems),
            "statement": systems_statement(len(systems)), "start_at": launch["start_at"],
            "settings": launch["settings"], "passed": not failed, "failed": failed,
            "tpmc_sum": sum(x["tpmc"] for x in systems if x["tpmc"] is not None),
            "systems": systems}


def systems_page(launch, loaded, failed):
    """The page of independent systems: the statement first, one row per system, no merge."""
    doc = systems_document(launch, loaded, failed)
    n = doc["independent_systems"]
    title = f"derozev: {n} independent systems side by side, start at {launch['start_at']}"
    body = [f"<h1>{E(title)}</h1>", f'<p class="warn"><b>{E(doc["statement"])}.</b></p>']
    body.append(f'<p class="{"warn" if failed else "ok"}"><b>Verdict: '
                f'{"failed" if failed else "every system completed its run"}</b></p>')
    if failed:
        body.append("<ul>" + "".join(f'<li class="warn">{E(line)}</li>' for line in failed)
                    + "</ul>")
    body.append(f'<p>Sum of the {n} systems\' tpmC: {fmt(doc["tpmc_sum"])} (each system\'s own '
                f'figure is below; no single database reached the sum).</p>')
    body += table(["system", "host", "database", "warehouses", "terminals", "exit status",
                   "verdict", "audit", "tpmC"],
                  [[x["index"], x["host"], x["database"], x["warehouses"],
                    x["terminals"] if x["terminals"] is not None else "", x["exit_status"],
                    x["verdict"], x["audit"], fmt(x["tpmc"]) if x["tpmc"] is not None else ""]
                   for x in doc["systems"]], numeric=(0, 3, 4, 5, 8))
    runs = [(f"system {d['index']}", result, COLOURS[i % len(COLOURS)])
            for i, (d, result, _) in enumerate(loaded) if result is not None]
    if runs:
        body.append("<h2>Each system over time</h2>")
        body += mqth_chart(runs, name="drivers")
    line = (f"{n} independent systems, not one database: " +
            ("failed: " + "; ".join(failed) if failed else "every system completed") +
            f"; sum of their tpmC {doc['tpmc_sum']:.2f}")
    return page_html(title, body, launch), line, not failed, doc


def system_page(path, json_path=None):
    """(page, verdict line, passed) of a launch document; with json_path the merged
    document of independent systems is written there."""
    launch, loaded = load_launch(path)
    if launch.get("independent_systems"):
        failed = system_verdict(launch, loaded, [])
        page, line, passed, doc = systems_page(launch, loaded, failed)
        if json_path:
            write(json_path, json.dumps(doc, indent=1) + "\n")
        return page, line, passed
    if json_path:
        raise InputError(f"{path}: --json is for a launch of several databases (--databases)")
    present = [(d, r) for d, r, _ in loaded if r is not None]
    files = [os.path.join(os.path.dirname(path), d["result"]) for d, _ in present]
    docs = [r for _, r in present]
    problems, warnings = (slice_problems(docs, files, [input_identity(f) for f in files])
                          if len(docs) > 1 else ([], []))
    failed = system_verdict(launch, loaded, problems)
    title = f"derozev system of {len(loaded)} drivers, start at {launch['start_at']}"
    line = "System verdict: " + ("failed: " + "; ".join(failed) if failed else "passed")
    if not docs:
        body = [f"<h1>{E(title)}</h1>"] + system_parts(launch, loaded, failed)
        return page_html(title, body, launch), line, not failed
    merged, notes = merge(docs, files, [input_identity(f) for f in files], force=True)
    page = run_page(merged, title, [n for n in notes if not n.startswith("--force")],
                    system_parts(launch, loaded, failed))
    return page, line, not failed


# ---------------------------------------------------------------------------
# ACID results (derozev --acid --result=FILE, schema/derozev-acid.schema.json)


ACID_FORMAT = "derozev-acid"


def acid_document(path):
    """The document at path when it is an ACID result, otherwise None."""
    try:
        doc = read_document(path)
    except InputError:
        return None  # load() says what is wrong with it
    if not isinstance(doc, dict) or doc.get("format") != ACID_FORMAT:
        return None
    if doc.get("format_version") != 1:
        raise InputError(f"{path}: format version {doc.get('format_version')}, this tool reads 1")
    return doc


def acid_page(doc, title):
    passed = sum(1 for t in doc["tests"] if t["passed"])
    body = [f"<h1>{E(title)}</h1>",
            f'<p class="sub">{E(doc["started_at"])} to {E(doc["ended_at"])} · '
            f'{E(doc["machine"]["host"])} · verdict <b>{E(doc["verdict"])}</b> '
            f'(exit status {doc["exit_status"]})</p>',
            f'<p class="{"ok" if doc["verdict"] == "pass" else "warn"}">'
            f'{passed} of {len(doc["tests"])} ACID tests passed.</p>']
    body += table(["test", "clause", "verdict", "what", "required", "Firebird did", "s"],
                  [[t["name"], t["clause"],
                    Raw(f'<span class="{"ok" if t["passed"] else "warn"}">{E(t["verdict"])}</span>'),
                    t["title"], t["required"], t["observed"], fmt(t["duration_ms"] / 1000, 1)]
                   for t in doc["tests"]], numeric=(6,))
    body.append("<h2>Settings</h2>")
    body += facts_table([("database", doc["settings"]["database"]),
                         ("warehouses", doc["settings"]["warehouses"]),
                         ("runs of the consistency and durability tests",
                          duration(doc["settings"]["run_ms"]))])
    body.append("<h2>Engine and database</h2>")
    body += facts_table(engine_pairs(doc))
    body.append("<h2>Machine</h2>")
    body += facts_table(machine_pairs(doc))
    return page_html(title, body, doc)


# ---------------------------------------------------------------------------
# Comparison


def comparison_rows(a, b):
    """(figure, base, other, ratio other/base) for the figures worth comparing."""
    rows = []

    def add(label, x, y, digits=2):
        ratio = y / x if x else None
        rows.append((label, fmt(x, digits), fmt(y, digits), f"{ratio:.3f}" if ratio is not None else "-"))

    add("tpmC", a["measurement"]["tpmc"], b["measurement"]["tpmc"])
    add("New-Orders measured", a["measurement"]["new_orders"], b["measurement"]["new_orders"], 0)
    add("transactions", a["measurement"]["transactions"], b["measurement"]["transactions"], 0)
    for t in range(5):
        ha, hb = a["types"][t]["response_us"], b["types"][t]["response_us"]
        for key in ("p50", "p90", "p99", "p99_9", "max"):
            add(f"{TYPE_NAMES[t]} {key.replace('_', '.')} ms", ms(ha[key]), ms(hb[key]), 3)
        add(f"{TYPE_NAMES[t]} failed", a["types"][t]["failed"], b["types"][t]["failed"], 0)
    return rows


def fact_differences(a, b):
    # The engine's setup first: it is what a comparison of configurations varies.
    pairs_a = dict(engine_pairs(a) + settings_pairs(a) + machine_pairs(a))
    pairs_b = dict(engine_pairs(b) + settings_pairs(b) + machine_pairs(b))
    # A setting that only one side's firebird.conf names is "(not set)" on the other.
    keys = list(pairs_a) + [k for k in pairs_b if k not in pairs_a]
    absent = lambda k: "(not set)" if k.startswith("firebird.conf: ") else ""
    return [(k, pairs_a.get(k, absent(k)), pairs_b.get(k, absent(k))) for k in keys
            if str(pairs_a.get(k)) != str(pairs_b.get(k)) and k not in ("command line", "run id")]


def compare_page(a, b, names):
    title = f"{os.path.basename(names[1])} against {os.path.basename(names[0])}"
    body = [f"<h1>{E(title)}</h1>",
            f'<p class="sub">base: {E(names[0])} ({E(a["started_at"])}) · other: {E(names[1])} '
            f'({E(b["started_at"])}) · ratio = other / base</p>']
    body += table(["figure", "base", "other", "ratio"], comparison_rows(a, b), numeric=(1, 2, 3))
    body += mqth_chart([("base", a, COLOURS[0]), ("other", b, COLOURS[1])])
    body += percentile_chart([("base", a, COLOURS[0]), ("other", b, COLOURS[1])])
    body.append("<h2>Settings and facts that differ</h2>")
    diffs = fact_differences(a, b)
    body += table(["setting", "base", "other"], diffs) if diffs else ["<p>None.</p>"]
    return page_html(title, body)


# ---------------------------------------------------------------------------
# CSV


def csv_points(docs, names):
    out = io.StringIO()
    w = csv.writer(out, lineterminator="\n")
    w.writerow(["file", "index", "time_s", "ramp_up", "mqth"] + TYPE_KEYS + point_columns())
    for d, n in zip(docs, names):
        for p in d["points"]:
            w.writerow([n, p["index"], p["time_s"], int(p["ramp_up"]), p["mqth"]] +
                       [p["counts"][k] for k in TYPE_KEYS] + point_cells(p))
    return out.getvalue()


ENGINE_FIELDS = ["oldest_interesting", "oldest_active", "oldest_snapshot", "next_transaction",
                 "sweep_gap", "active_gap", "page_reads", "page_writes", "page_fetches",
                 "page_marks", "record_inserts", "record_updates", "record_deletes",
                 "record_backouts", "record_purges", "record_expunges", "memory_used"]
CPU_FIELDS = ["user", "system", "iowait", "steal"]
DISK_FIELDS = ["reads", "writes", "read_bytes", "written_bytes"]


def point_columns():
    """The points' columns after the counts: failures, latency per type, the readings."""
    return (["failures"] +
            [f"{k}_{q}_ms" for k in TYPE_KEYS for q in ("p50", "p90", "p99", "max")] +
            [f"engine_{f}" for f in ENGINE_FIELDS] + ["reading_ms"] +
            [f"cpu_{f}_percent" for f in CPU_FIELDS] + [f"disk_{f}" for f in DISK_FIELDS])


def point_cells(p):
    """The cells of point_columns(); empty where the point has no such figure."""
    cells = [p.get("failures", "")]
    for k in TYPE_KEYS:
        latency = p.get("latency_us", {}).get(k)
        cells += [ms(latency[q]) if latency else "" for q in ("p50", "p90", "p99", "max")]
    engine, cpu, disk = p.get("engine"), p.get("cpu_percent"), p.get("disk")
    cells += [engine[f] if engine else "" for f in ENGINE_FIELDS]
    cells.append(p.get("reading_ms", ""))
    cells += [cpu[f] if cpu else "" for f in CPU_FIELDS]
    cells += [disk[f] if isinstance(disk, dict) else "" for f in DISK_FIELDS]
    return cells


def csv_seconds(docs, names):
    """The transactions of each type in each second of the run."""
    out = io.StringIO()
    w = csv.writer(out, lineterminator="\n")
    w.writerow(["file", "second"] + TYPE_KEYS)
    for d, n in zip(docs, names):
        for i, counts in enumerate(d.get("per_second", {}).get("counts", [])):
            w.writerow([n, i] + list(counts))
    return out.getvalue()


def csv_percentiles(docs, names):
    out = io.StringIO()
    w = csv.writer(out, lineterminator="\n")
    w.writerow(["file", "type", "completed", "rolled_back", "failed", "min_ms", "mean_ms"] +
               [f"{k}_ms" for k, _ in PERCENTILES] + ["max_ms"])
    for d, n in zip(docs, names):
        for x in d["types"]:
            h = x["response_us"]
            w.writerow([n, x["key"], x["completed"], x["rolled_back"], x["failed"], ms(h["min"]),
                        ms(h["mean"])] + [ms(h[k]) for k, _ in PERCENTILES] + [ms(h["max"])])
    return out.getvalue()


# ---------------------------------------------------------------------------
# Sweeps: the trials of sweep.sh, terminal counts times trials of one setting.

SWEEP_FORMAT = "derozev-sweep"
SWEEP_FORMAT_VERSION = 1
# What must be the same in every trial of a sweep: all settings but the terminals.
SWEEP_SAME_SETTINGS = ("warehouses", "start_warehouse", "run_duration_ms", "ramp_up_ms",
                       "report_interval_ms", "response_steps", "response_max_ms", "think_steps",
                       "think_max_ms")
# Long options that may differ between trials: where each result went.
SWEEP_OWN_OPTIONS = ("result", "transaction-log", "delivery-file")
SWEEP_SAME_ENGINE = ("firebird_version", "connection", "forced_writes", "page_size",
                     "page_buffers", "warehouses")


def median(values):
    s = sorted(values)
    n = len(s)
    if n == 0:
        return None
    return s[n // 2] if n % 2 else (s[n // 2 - 1] + s[n // 2]) / 2


def spread_of(values):
    """Median, minimum, maximum and (maximum - minimum) / median in percent; None when empty."""
    if not values:
        return None
    mid = median(values)
    return {"median": mid, "min": min(values), "max": max(values),
            "spread_percent": (max(values) - min(values)) / mid * 100 if mid else 0.0}


def sweep_placement(doc):
    """A trial's placement: its --cpus, or "all"."""
    return doc["settings"]["extensions"].get("cpus", "all")


def sweep_trial(doc, name, order):
    no = doc["types"][0]["response_us"]
    trial = {"file": os.path.basename(name), "order": order,
             "terminals": doc["settings"]["terminals"], "started_at": doc["started_at"],
             "verdict": doc["verdict"]["result"], "exit_status": doc["verdict"]["exit_status"],
             "tpmc": doc["measurement"]["tpmc"], "new_order_p90_ms": ms(no["p90"]),
             "new_order_p99_ms": ms(no["p99"])}
    if "trust" in doc:
        t = doc["trust"]
        trial["other_cpu_percent"] = t["other_cpu_percent"]
        trial["steal_percent"] = t["steal_percent"]
    h = doc["machine"].get("hand_off")
    if h is not None and h.get("ratio") is not None:
        trial["hand_off_ratio"] = h["ratio"]
    trial["cpus"] = sweep_placement(doc)
    return trial


def check_trials(docs, files, identities=None):
    """Refuses (SweepRefused) docs that are not trials each of its own: one run
    given twice (repeated_runs), a merged result (several drivers, not one
    trial's) or a standard run whose terminals share a pool of attachments
    (its response times hold the wait for an attachment)."""
    if identities is None:
        identities = [input_identity(f) for f in files]
    repeated = repeated_runs(docs, files, identities)
    if repeated:
        raise SweepRefused(f"{repeated[0]}: not trials of one sweep")
    for doc, name in zip(docs, files):
        if "merged_from" in doc:
            raise SweepRefused(f"{name}: a merged result of {len(doc['merged_from'])} drivers, "
                               f"not one trial: give each trial's own result")
        if mode_of(doc) == "standard" and "attachments" in doc["settings"]["extensions"]:
            raise SweepRefused(f"{name}: a standard run with pooled terminals (--attachments), "
                               f"not a trial of a sweep of terminals")


def sweep_summary(docs, files, identities=None):
    """The summary document of a sweep: per terminal count the median, minimum and
    maximum of tpmC and of the New-Order p90 and p99 over its completed trials,
    and the best count (highest median tpmC). Files are in the order they ran;
    identities their input_identity, read when not given."""
    check_trials(docs, files, identities)
    first, warnings = docs[0], []

    def options(doc):
        # The placement is an axis of the sweep, not a setting all trials share.
        return {k: v for k, v in doc["settings"]["extensions"].items()
                if k not in SWEEP_OWN_OPTIONS and k != "cpus"}

    for doc, name in zip(docs[1:], files[1:]):
        for key in SWEEP_SAME_SETTINGS:
            if doc["settings"][key] != first["settings"][key]:
                raise SweepRefused(f"{name}: {key} {doc['settings'][key]} differs from {files[0]}'s "
                                 f"{first['settings'][key]}: not trials of one sweep")
        if options(doc) != options(first):
            raise SweepRefused(f"{name}: long options {options(doc)} differ from {files[0]}'s "
                             f"{options(first)}: not trials of one sweep")
        for key in SWEEP_SAME_ENGINE:
            if doc["engine"][key] != first["engine"][key]:
                warnings.append(f"{name}: engine {key} {doc['engine'][key]} differs from "
                                f"{files[0]}'s {first['engine'][key]}")
    trials = [sweep_trial(d, n, k + 1) for k, (d, n) in enumerate(zip(docs, files))]
    for t in trials:
        if t["verdict"] != "completed":
            warnings.append(f"{t['file']}: verdict {t['verdict']}, left out of the figures")
    counts = []
    placements = list(dict.fromkeys(t["cpus"] for t in trials))
    for cpus in placements:
        for terminals in sorted({t["terminals"] for t in trials if t["cpus"] == cpus}):
            mine = [t for t in trials if t["terminals"] == terminals and t["cpus"] == cpus]
            good = [t for t in mine if t["verdict"] == "completed"]
            counts.append({"terminals": terminals, "trials": len(mine), "completed": len(good),
                           "tpmc": spread_of([t["tpmc"] for t in good]),
                           "new_order_p90_ms": spread_of([t["new_order_p90_ms"] for t in good]),
                           "new_order_p99_ms": spread_of([t["new_order_p99_ms"] for t in good]),
                           "cpus": cpus})
    best, best_verdict = best_count(counts, trials, len(placements) > 1)
    s = first["settings"]
    summary = {"format": SWEEP_FORMAT, "format_version": SWEEP_FORMAT_VERSION,
            "settings": {k: s[k] for k in ("warehouses", "run_duration_ms", "ramp_up_ms",
                                           "report_interval_ms")},
            "long_options": options(first),
            "started_at": min(d["started_at"] for d in docs),
            "ended_at": max(d["ended_at"] for d in docs),
            "best": {"terminals": best["terminals"], "tpmc_median": best["tpmc"]["median"],
                     "cpus": best["cpus"]} if best else None,
            "best_verdict": best_verdict,
            "counts": counts, "trials": trials, "warnings": warnings}
    if len(placements) == 1:
        # One placement is no axis: the documents stay as they were before it.
        for x in counts + trials + ([summary["best"]] if summary["best"] else []):
            x.pop("cpus", None)
    return summary


def best_count(counts, trials, placed=False):
    """The best count and the verdict behind it: the count of the highest median
    tpmC is the best only where the interval of its ratio to the next highest
    median clears 1 (noise_verdict), or where it is the only count measured.
    With placed (several placements) a count is a count on its processors."""
    measured = sorted((c for c in counts if c["tpmc"]), key=lambda c: -c["tpmc"]["median"])
    if not measured:
        return None, None
    top = measured[0]
    if len(measured) == 1:
        return top, {"candidate": top["terminals"], "runner_up": None, "shown": True,
                     "line": "the only terminal count measured"}

    def figures(c):
        return [t["tpmc"] for t in trials
                if t["terminals"] == c["terminals"] and t["cpus"] == c["cpus"]
                and t["verdict"] == "completed"]

    def name(c):
        return plural(c["terminals"], "terminal") + (f' on {c["cpus"]}' if placed else "")

    runner = measured[1]
    v = noise_verdict(name(runner), figures(runner), name(top), figures(top))
    shown = v["shown"] and v["faster"] == name(top)
    return (top if shown else None), {"candidate": top["terminals"],
                                      "runner_up": runner["terminals"], "shown": shown,
                                      "line": v["line"]}


def plural(count, noun):
    return f"{count} {noun}" + ("" if count == 1 else "s")


def sweep_placements(summary):
    """[(placement, the summary of its counts and trials alone)]; one entry, the
    summary itself, when the sweep had one placement."""
    placements = list(dict.fromkeys(c.get("cpus", "all") for c in summary["counts"]))
    if len(placements) <= 1:
        return [(placements[0] if placements else "all", summary)]
    out = []
    for cpus in placements:
        counts = [c for c in summary["counts"] if c["cpus"] == cpus]
        measured = [c for c in counts if c["tpmc"]]
        best = max(measured, key=lambda c: c["tpmc"]["median"]) if measured else None
        out.append((cpus, dict(summary, counts=counts,
                               trials=[t for t in summary["trials"] if t["cpus"] == cpus],
                               best={"terminals": best["terminals"],
                                     "tpmc_median": best["tpmc"]["median"], "cpus": cpus}
                               if best else None)))
    return out


def sweep_lines(summary):
    """The summary as the console tables sweep.sh prints: one per placement."""
    parts = sweep_placements(summary)
    if len(parts) == 1:
        return sweep_placement_lines(summary)
    lines = []
    for cpus, part in parts:
        lines.append(f"CPUs {cpus}:")
        lines += sweep_placement_lines(part)
    best = summary["best"]
    lines.append(f"Best of all: {plural(best['terminals'], 'terminal')} on CPUs {best['cpus']}, "
                 f"median {fmt(best['tpmc_median'])} tpmC" if best else
                 "Best of all: none, no count has a completed trial")
    return lines


def sweep_placement_lines(summary):
    """One placement's table."""
    lines = [f"{'terminals':>9}  {'trials':>6}  {'tpmC median':>12}  {'min':>12}  {'max':>12}  "
             f"{'spread':>7}  {'NO p90 ms':>17}  {'NO p99 ms':>17}"]
    for c in summary["counts"]:
        trials = f"{c['completed']}/{c['trials']}"
        if not c["tpmc"]:
            lines.append(f"{c['terminals']:>9}  {trials:>6}  {'no completed trial':>12}")
            continue
        t, p90, p99 = c["tpmc"], c["new_order_p90_ms"], c["new_order_p99_ms"]
        lines.append(f"{c['terminals']:>9}  {trials:>6}  {fmt(t['median']):>12}  {fmt(t['min']):>12}"
                     f"  {fmt(t['max']):>12}  {t['spread_percent']:>6.1f}%  "
                     f"{fmt(p90['median'], 3):>7} ({fmt(p90['min'], 1)}-{fmt(p90['max'], 1)})  "
                     f"{fmt(p99['median'], 3):>7} ({fmt(p99['min'], 1)}-{fmt(p99['max'], 1)})")
    best, why = summary["best"], summary.get("best_verdict")
    if best:
        lines.append(f"Best: {plural(best['terminals'], 'terminal')}, median "
                     f"{fmt(best['tpmc_median'])} tpmC")
    elif why:
        top = next(c for c in summary["counts"] if c["terminals"] == why["candidate"])
        lines.append(f"Best: none shown: {plural(why['candidate'], 'terminal')} has the highest "
                     f"median ({fmt(top['tpmc']['median'])} tpmC), not clear of "
                     f"{plural(why['runner_up'], 'terminal')}")
    else:
        lines.append("Best: none, no count has a completed trial")
    if why:
        lines.append(f"Best count's verdict: {why['line']}")
    return lines


def sweep_chart(summary, name, title, series, unit):
    """Figures against terminals: per series a band from the minimum to the maximum
    of the completed trials, the median as a line and every trial as a dot.
    series: [(label, key of the count and trial figures, colour)]."""
    f = Frame(920, 340, left=80)
    counts = [c for c in summary["counts"] if c["tpmc"]]
    trials = [t for t in summary["trials"] if t["verdict"] == "completed"]
    terminals = [c["terminals"] for c in counts]
    logx = all(x > 0 for x in terminals) and len(terminals) > 1
    low, high = (min(terminals), max(terminals)) if terminals else (0, 1)
    if low == high:
        low, high = low - 1, high + 1
    if logx:
        X = lambda v: f.lin(math.log2(v), math.log2(low), math.log2(high), f.x0 + 20, f.x1 - 20)
    else:
        X = lambda v: f.lin(v, low, high, f.x0 + 20, f.x1 - 20)
    values = [t[key] for _, key, _ in series for t in trials] or [1]
    yt = nice_ticks(0, max(values) * 1.05)
    Y = lambda v: f.lin(v, 0, yt[-1], f.y0, f.y1)
    out = svg_open(name, title, f, title)
    for v in yt:
        out.append(f'<line x1="{f.x0}" x2="{f.x1}" y1="{Y(v):.1f}" y2="{Y(v):.1f}" class="grid"/>'
                   f'<text x="{f.x0 - 6}" y="{Y(v) + 4:.1f}" text-anchor="end">{tick_text(v)}</text>')
    for x in terminals:
        out.append(f'<text x="{X(x):.1f}" y="{f.y0 + 18}" text-anchor="middle">{x}</text>')
    out.append(f'<text x="{(f.x0 + f.x1) / 2}" y="{f.height - 6}" text-anchor="middle">'
               f'terminals{" (log scale)" if logx else ""}</text>')
    out.append(f'<text x="14" y="{(f.y0 + f.y1) / 2}" text-anchor="middle" transform="rotate(-90 14 '
               f'{(f.y0 + f.y1) / 2})">{E(unit)}</text>')
    out.append(f'<line x1="{f.x0}" x2="{f.x0}" y1="{f.y0}" y2="{f.y1}" class="axis"/>'
               f'<line x1="{f.x0}" x2="{f.x1}" y1="{f.y0}" y2="{f.y0}" class="axis"/>')
    legend = []
    for label, key, colour in series:
        upper = [f"{X(c['terminals']):.1f},{Y(c[key]['max']):.1f}" for c in counts]
        lower = [f"{X(c['terminals']):.1f},{Y(c[key]['min']):.1f}" for c in reversed(counts)]
        if len(counts) == 1:  # a band needs a width
            x, c = X(counts[0]["terminals"]), counts[0]
            upper = [f"{x - 8:.1f},{Y(c[key]['max']):.1f}", f"{x + 8:.1f},{Y(c[key]['max']):.1f}"]
            lower = [f"{x + 8:.1f},{Y(c[key]['min']):.1f}", f"{x - 8:.1f},{Y(c[key]['min']):.1f}"]
        out.append(f'<polygon class="band" points="{" ".join(upper + lower)}" fill="{colour}" '
                   f'fill-opacity="0.18" stroke="none"><title>{E(label)}: minimum to maximum of '
                   f'the trials</title></polygon>')
        line = " ".join(f"{X(c['terminals']):.1f},{Y(c[key]['median']):.1f}" for c in counts)
        out.append(f'<polyline class="series" points="{line}" fill="none" stroke="{colour}" '
                   f'stroke-width="2"/>')
        for c in counts:
            out.append(f'<circle class="median" cx="{X(c["terminals"]):.1f}" '
                       f'cy="{Y(c[key]["median"]):.1f}" r="4.5" fill="#fff" stroke="{colour}" '
                       f'stroke-width="2"><title>{E(label)}, {c["terminals"]} terminals: median '
                       f'{fmt(c[key]["median"], 3)}, {fmt(c[key]["min"], 3)} to '
                       f'{fmt(c[key]["max"], 3)}</title></circle>')
        for t in trials:
            out.append(f'<circle class="datum" cx="{X(t["terminals"]):.1f}" cy="{Y(t[key]):.1f}" '
                       f'r="2.5" fill="{colour}"><title>{E(t["file"])}: {t["terminals"]} terminals, '
                       f'{E(label)} {fmt(t[key], 3)}</title></circle>')
        legend.append((f"{label}: median (line), minimum to maximum (band), trials (dots)", colour))
    best = summary["best"]
    if best and name == "sweep-tpmc":
        top = next(c for c in counts if c["terminals"] == best["terminals"])["tpmc"]["max"]
        x, y = X(best["terminals"]), Y(top)
        out.append(f'<text class="label best" x="{x:.1f}" y="{y - 10:.1f}" text-anchor="middle">'
                   f'best</text>')
    return out + svg_close(legend)


def sweep_page(summary, title, docs):
    """The sweep's page; a section per placement when it swept several."""
    parts = sweep_placements(summary)
    if len(parts) == 1:
        return page_html(title, sweep_body(summary, title, docs), summary)
    best = summary["best"]
    body = [f"<h1>{E(title)}</h1>",
            f'<p class="sub">Placements swept: {E(", ".join(c for c, _ in parts))}; best of all: '
            + (f'{plural(best["terminals"], "terminal")} on CPUs {E(best["cpus"])}, median '
               f'{fmt(best["tpmc_median"])} tpmC' if best else "none") + "</p>"]
    for k, (cpus, part) in enumerate(parts):
        body.append(f"<h2>CPUs {E(cpus)}</h2>")
        body += sweep_body(part, title, docs, suffix=f"-{k + 1}")[1:]
    return page_html(title, body, summary)


def sweep_body(summary, title, docs, suffix=""):
    first = docs[0]
    s = summary["settings"]
    best = summary["best"]
    body = [f"<h1>{E(title)}</h1>",
            f'<p class="sub">{E(summary["started_at"])} to {E(summary["ended_at"])} · '
            f'{len(summary["trials"])} trials · {plural(s["warehouses"], "warehouse")} · '
            f'{duration(s["run_duration_ms"])} each, {duration(s["ramp_up_ms"])} of it ramp-up</p>']
    for w in summary["warnings"]:
        body.append(f'<p class="warn">{E(w)}</p>')
    if best:
        c = next(c for c in summary["counts"] if c["terminals"] == best["terminals"])
        body.append('<div class="big">'
                    f'<div><b>{best["terminals"]}</b><span>terminals: the best count</span></div>'
                    f'<div><b>{fmt(best["tpmc_median"])}</b><span>tpmC, median</span></div>'
                    f'<div><b>{c["tpmc"]["spread_percent"]:.1f} %</b><span>spread (max - min) / '
                    f'median</span></div></div>')
    elif summary.get("best_verdict"):
        why = summary["best_verdict"]
        body.append(f'<p class="warn">No best count shown: {why["candidate"]} terminals have the '
                    f'highest median, not clear of {why["runner_up"]}.</p>')
    else:
        body.append('<p class="warn">No terminal count has a completed trial.</p>')
    if summary.get("best_verdict"):
        body.append(f'<p>Best count\'s verdict: {E(summary["best_verdict"]["line"])} '
                    f'({E(INTERVAL_METHOD)}).</p>')
    body += sweep_chart(summary, "sweep-tpmc" + suffix, "tpmC against terminals",
                        [("tpmC", "tpmc", COLOURS[0])], "tpmC")
    body += sweep_chart(summary, "sweep-latency" + suffix,
                        "New-Order response time against terminals, ms",
                        [("New-Order p90", "new_order_p90_ms", COLOURS[1]),
                         ("New-Order p99", "new_order_p99_ms", COLOURS[3])], "ms")
    body.append("<h2>Per terminal count</h2>")
    body.append("<p>Completed trials only. Spread: (maximum - minimum) / median.</p>")
    rows = []
    for c in summary["counts"]:
        if not c["tpmc"]:
            rows.append([c["terminals"], f'{c["completed"]}/{c["trials"]}'] + ["-"] * 10)
            continue
        t, p90, p99 = c["tpmc"], c["new_order_p90_ms"], c["new_order_p99_ms"]
        rows.append([c["terminals"], f'{c["completed"]}/{c["trials"]}', fmt(t["median"]),
                     fmt(t["min"]), fmt(t["max"]), f'{t["spread_percent"]:.1f}\u00a0%',
                     fmt(p90["median"], 3), fmt(p90["min"], 3), fmt(p90["max"], 3),
                     fmt(p99["median"], 3), fmt(p99["min"], 3), fmt(p99["max"], 3)])
    body += table(["terminals", "trials", "tpmC median", "min", "max", "spread", "NO p90 median",
                   "min", "max", "NO p99 median", "min", "max"], rows, numeric=range(0, 12))
    body.append("<h2>Trials, in the order they ran</h2>")
    trust = any("other_cpu_percent" in t for t in summary["trials"])
    hand_off = any("hand_off_ratio" in t for t in summary["trials"])
    rows = []
    for t in summary["trials"]:
        row = [t["order"], t["file"], t["terminals"], t["started_at"][:19].replace("T", " "),
               Raw(E(t["verdict"]) if t["verdict"] == "completed"
                   else f'<span class="warn">{E(t["verdict"])}</span>'),
               fmt(t["tpmc"]), fmt(t["new_order_p90_ms"], 3), fmt(t["new_order_p99_ms"], 3)]
        if trust:
            row += [f'{t["other_cpu_percent"]:.1f}\u00a0%' if "other_cpu_percent" in t else "-",
                    f'{t["steal_percent"]:.1f}\u00a0%' if "steal_percent" in t else "-"]
        if hand_off:
            row.append(f'{t["hand_off_ratio"]:.1f}x' if "hand_off_ratio" in t else "-")
        rows.append(row)
    headers = ["#", "file", "terminals", "started (UTC)", "verdict", "tpmC", "NO p90 ms",
               "NO p99 ms"]
    if trust:
        headers += ["other CPU", "steal"]
    if hand_off:
        headers.append("hand-off across / one CPU")
    body += table(headers, rows, numeric=[0, 2, 5, 6, 7] + ([8, 9] if trust else []) +
                  ([len(headers) - 1] if hand_off else []))
    body.append("<h2>Settings of every trial</h2>")
    body += facts_table([p for p in settings_pairs(first)
                         if p[0] not in ("terminals (-T)", "command line", "--result",
                                       "ramp-up ended")])
    body.append("<h2>Engine and database (first trial)</h2>")
    body += facts_table(engine_pairs(first))
    body.append("<h2>Machine</h2>")
    body += facts_table(machine_pairs(first))
    return body


# ---------------------------------------------------------------------------


# ---------------------------------------------------------------------------
# Verdicts that know their noise: the ratio of two configurations' medians
# with a confidence interval, for compare, the experiment and the sweep's
# best count. One rule for all of them: noise_verdict.

# The interval: exact, by ranks (the Mann-Whitney test turned into an
# interval). Every figure of one side is divided by every figure of the
# other, n * m ratios, sorted; the interval runs from the k-th to the
# (n * m + 1 - k)-th, k the largest count for which the exact distribution of
# the rank sum, every ordering of the n + m figures alike, puts at most 2.5 %
# below it. It holds the true ratio at least 95 % of the time whatever the
# distribution of the noise, as long as a configuration scales the figures
# by a factor; it needs no seed and no normality. Too few figures on a side
# (3 and 3 give at best 90 %) give no interval at all.
INTERVAL_METHOD = ("exact rank interval (Mann-Whitney inverted) over every ratio of a figure of "
                   "one side to one of the other, at least the stated coverage; the point is the "
                   "ratio of medians")
# The difference a user wants resolved, for the "about N trials" estimate.
RESOLVE_PERCENT = 3.0
# Two single runs: the measured points of each cut into this many batches of
# consecutive points, each batch's mean MQTh one figure (batch means), when
# every batch gets at least BATCH_POINTS points.
BATCHES = 5
BATCH_POINTS = 2


def rank_sum_tail(n, m):
    """ways[u]: the orderings of n + m figures whose Mann-Whitney U is u, and their number."""
    # ways(n, m, u) = ways(n - 1, m, u - m) + ways(n, m - 1, u): the largest figure is one
    # of the first side (above all m of the other) or not.
    table = {}

    def ways(a, b):
        if (a, b) not in table:
            if a == 0 or b == 0:
                table[(a, b)] = [1]
            else:
                x, y = ways(a - 1, b), ways(a, b - 1)
                row = [0] * (a * b + 1)
                for u, w in enumerate(x):
                    row[u + b] += w
                for u, w in enumerate(y):
                    row[u] += w
                table[(a, b)] = row
        return table[(a, b)]

    row = ways(n, m)
    return row, sum(row)


def rank_interval_k(n, m, confidence=95.0):
    """The k of the rank interval at confidence percent, 0 when n and m figures cannot
    give one."""
    row, total = rank_sum_tail(n, m)
    k, below = 0, 0
    while k < len(row) and (below + row[k]) / total <= (100 - confidence) / 200:
        below += row[k]
        k += 1
    return k


def ratio_interval(base, other, confidence=95.0):
    """(ratio of medians other / base, low, high) of the rank interval at confidence
    percent; None when the figures are too few for one or not all above 0."""
    if not base or not other or min(base) <= 0 or min(other) <= 0:
        return None
    k = rank_interval_k(len(base), len(other), confidence)
    if k == 0:
        return None
    ratios = sorted(o / b for b in base for o in other)
    return median(other) / median(base), ratios[k - 1], ratios[len(ratios) - k]


def fewest_figures(confidence=95.0):
    """The fewest figures on each side that can give a rank interval at confidence percent."""
    n = 1
    while rank_interval_k(n, n, confidence) == 0:
        n += 1
    return n


def signed(percent):
    return f"{percent:+.1f}" if percent else "0.0"


def noise_verdict(base_name, base, other_name, other, unit="trial", confidence=95.0):
    """The verdict on other against base (lists of figures, higher is better): the
    medians, the ratio with its interval, whether a difference is shown, the faster
    one and the line to print."""
    verdict = {"base": base_name, "other": other_name, "base_figures": len(base),
               "other_figures": len(other), "base_median": median(base),
               "other_median": median(other), "method": INTERVAL_METHOD, "unit": unit,
               "confidence_percent": confidence}
    found = ratio_interval(base, other, confidence)
    level = f"{confidence:g} %"
    counts = (f"{plural(len(base), unit)} each" if len(base) == len(other) else
              f"{len(base)} and {plural(len(other), unit)}")
    if found is None:
        verdict.update(ratio=None, low=None, high=None, shown=False, faster=None,
                       line=f"cannot tell: {counts}; a {level} interval needs at least "
                            f"{fewest_figures(confidence)} {unit}s on each side, each above 0")
        return verdict
    ratio, low, high = found
    verdict.update(ratio=ratio, low=low, high=high)
    if low > 1 or high < 1:
        faster, slower = (other_name, base_name) if low > 1 else (base_name, other_name)
        # Said of the faster against the slower: the ratio turned over when base is faster.
        r, lo, hi = (ratio, low, high) if low > 1 else (1 / ratio, 1 / high, 1 / low)
        verdict.update(shown=True, faster=faster,
                       line=f"{faster} is {(r - 1) * 100:.1f} % faster than {slower} ({level} "
                            f"interval {(lo - 1) * 100:.1f} to {(hi - 1) * 100:.1f} %, {counts})")
        return verdict
    n = min(len(base), len(other))
    half = (high - low) / 2 * 100
    need = math.ceil(n * (half / RESOLVE_PERCENT) ** 2)
    resolve = (f"about {need} {unit}s each would resolve {RESOLVE_PERCENT:g} %" if need > n else
               f"a difference of {RESOLVE_PERCENT:g} % would have shown at these {unit}s")
    verdict.update(shown=False, faster=None,
                   line=f"no difference shown: the interval {signed((low - 1) * 100)} to "
                        f"{signed((high - 1) * 100)} % holds 0; {resolve}")
    return verdict


def batch_means(doc):
    """The measured points' MQTh as BATCHES means of consecutive points; None when the
    run has fewer than BATCHES * BATCH_POINTS measured points."""
    points = [p["mqth"] for p in doc["points"] if not p["ramp_up"]]
    if len(points) < BATCHES * BATCH_POINTS:
        return None
    size = len(points) // BATCHES
    # The first points left over go to no batch, so that every batch spans as long.
    points = points[len(points) - size * BATCHES:]
    return [sum(points[k * size:(k + 1) * size]) / size for k in range(BATCHES)]


def trust_warned(doc):
    return "trust" in doc and not doc["trust"]["trusted"]


def compare_verdict(a, b, names):
    """Two single runs: the verdict from batch means of their points, or the plain
    statement that they cannot tell."""
    base, other = batch_means(a), batch_means(b)
    if base is None or other is None:
        short = [n for n, d in zip(names, (a, b)) if batch_means(d) is None]
        return {"line": f"single runs cannot tell: {', '.join(short)} "
                        f"{'has' if len(short) == 1 else 'have'} fewer than "
                        f"{BATCHES * BATCH_POINTS} measured points for {BATCHES} batch means; "
                        f"run trials (compare.sh)", "shown": False, "ratio": None}
    verdict = noise_verdict(os.path.basename(names[0]), base, os.path.basename(names[1]), other,
                            unit="batch mean")
    verdict["line"] += (f"; batch means over the measured points, {BATCHES} batches of each run's "
                        f"MQTh, {verdict['method']}")
    return verdict


def same_trials(docs, files, identities):
    """A refusal's text when one file or one run is given twice (repeated_runs), else None."""
    repeated = repeated_runs(docs, files, identities)
    return f"{repeated[0]}: the same trial twice" if repeated else None


EXPERIMENT_FORMAT = "derozev-experiment"
EXPERIMENT_FORMAT_VERSION = 1
CONFIG_NAME = re.compile(r"[A-Za-z0-9][A-Za-z0-9._-]{0,63}")


def experiment_trial(doc, name, configuration, order, leave_out_warned):
    trial = {"order": order, "configuration": configuration, "file": os.path.basename(name),
             "started_at": doc["started_at"], "verdict": doc["verdict"]["result"],
             "tpmc": doc["measurement"]["tpmc"], "trust_warning": trust_warned(doc),
             "server_mode": doc["engine"]["server_mode"]["value"],
             "gc_policy": doc["engine"]["gc_policy"]["value"]}
    if "trust" in doc:
        trial["other_cpu_percent"] = doc["trust"]["other_cpu_percent"]
        trial["steal_percent"] = doc["trust"]["steal_percent"]
    trial["used"] = trial["verdict"] == "completed" and not (leave_out_warned and
                                                             trial["trust_warning"])
    return trial


def experiment_summary(configurations, entries, docs, identities, leave_out_warned,
                       confidence=95.0):
    """The experiment document: configurations [(name, [setting lines])], entries
    [(configuration name, file)] in the order the trials ran, docs their results."""
    names = [n for n, _ in configurations]
    files = [f for _, f in entries]
    problem = same_trials(docs, files, identities)
    if problem:
        raise ExperimentRefused(problem)
    first = docs[0]

    def options(doc):
        return {k: v for k, v in doc["settings"]["extensions"].items() if k not in SWEEP_OWN_OPTIONS}

    for doc, name in zip(docs[1:], files[1:]):
        for key in SWEEP_SAME_SETTINGS + ("terminals",):
            if doc["settings"][key] != first["settings"][key]:
                raise ExperimentRefused(f"{name}: {key} {doc['settings'][key]} differs from "
                                        f"{files[0]}'s {first['settings'][key]}: not trials of one "
                                        f"experiment")
        if options(doc) != options(first):
            raise ExperimentRefused(f"{name}: long options {options(doc)} differ from {files[0]}'s "
                                    f"{options(first)}: not trials of one experiment")
        for key in ("connection", "page_size", "forced_writes"):
            if doc["engine"][key] != first["engine"][key]:
                raise ExperimentRefused(f"{name}: engine {key} {doc['engine'][key]} differs from "
                                        f"{files[0]}'s {first['engine'][key]}: the database and the "
                                        f"way to it must be the same in every trial")
    trials = [experiment_trial(d, f, c, k + 1, leave_out_warned)
              for k, ((c, f), d) in enumerate(zip(entries, docs))]
    warnings = []
    for t in trials:
        if t["verdict"] != "completed":
            warnings.append(f"{t['file']}: verdict {t['verdict']}, left out of the figures")
        elif t["trust_warning"]:
            warnings.append(f"{t['file']}: trust warning ({t['other_cpu_percent']:.1f} % other CPU, "
                            f"{t['steal_percent']:.1f} % stolen), "
                            + ("left out (--leave-out-warned)" if leave_out_warned else "kept"))
    figures = {n: [t["tpmc"] for t in trials if t["configuration"] == n and t["used"]] for n in names}
    out = []
    for name, settings in configurations:
        mine = [t for t in trials if t["configuration"] == name]
        out.append({"name": name, "settings": settings, "trials": len(mine),
                    "used": len(figures[name]), "tpmc": spread_of(figures[name])})
    comparisons = [noise_verdict(names[0], figures[names[0]], n, figures[n], confidence=confidence)
                   for n in names[1:]]
    s = first["settings"]
    return {"format": EXPERIMENT_FORMAT, "format_version": EXPERIMENT_FORMAT_VERSION,
            "settings": {"warehouses": s["warehouses"], "terminals": s["terminals"],
                         "run_duration_ms": s["run_duration_ms"], "ramp_up_ms": s["ramp_up_ms"],
                         "report_interval_ms": s["report_interval_ms"],
                         "connection": first["engine"]["connection"]},
            "long_options": options(first),
            "started_at": min(d["started_at"] for d in docs),
            "ended_at": max(d["ended_at"] for d in docs),
            "method": INTERVAL_METHOD, "leave_out_warned": leave_out_warned,
            "configurations": out, "comparisons": comparisons, "trials": trials,
            "warnings": warnings}


def experiment_lines(summary):
    """The console's account of an experiment, plain text."""
    lines = [f"{'configuration':<24}  {'trials':>6}  {'tpmC median':>12}  {'min':>12}  {'max':>12}  "
             f"{'spread':>7}  settings"]
    for c in summary["configurations"]:
        used = f"{c['used']}/{c['trials']}"
        settings = "; ".join(c["settings"]) or "(none)"
        if not c["tpmc"]:
            lines.append(f"{c['name']:<24}  {used:>6}  {'no trial used':>12}  {'':>12}  {'':>12}  "
                         f"{'':>7}  {settings}")
            continue
        t = c["tpmc"]
        lines.append(f"{c['name']:<24}  {used:>6}  {fmt(t['median']):>12}  {fmt(t['min']):>12}  "
                     f"{fmt(t['max']):>12}  {t['spread_percent']:>6.1f}%  {settings}")
    for v in summary["comparisons"]:
        lines.append(f"Verdict: {v['line']}")
    lines.append(f"Interval: {summary['method']}")
    return lines


def experiment_chart(summary, name="experiment"):
    """One dot per trial per configuration (a ring for a trial with a trust warning,
    a cross for one left out), each configuration's median as a bar."""
    configs = summary["configurations"]
    f = Frame(920, 120 + 60 * len(configs), left=200)
    values = [t["tpmc"] for t in summary["trials"]] or [1]
    xt = nice_ticks(min(values) * 0.95, max(values) * 1.05)
    X = lambda v: f.lin(v, xt[0], xt[-1], f.x0, f.x1)
    row = lambda k: f.y1 + (k + 0.5) * (f.y0 - f.y1) / len(configs)
    out = svg_open(name, "tpmC of every trial", f, "tpmC of every trial, by configuration")
    for v in xt:
        out.append(f'<line x1="{X(v):.1f}" x2="{X(v):.1f}" y1="{f.y1}" y2="{f.y0}" class="grid"/>'
                   f'<text x="{X(v):.1f}" y="{f.y0 + 18}" text-anchor="middle">{tick_text(v)}</text>')
    out.append(f'<text x="{(f.x0 + f.x1) / 2}" y="{f.height - 6}" text-anchor="middle">tpmC</text>')
    for k, c in enumerate(configs):
        colour = COLOURS[k % len(COLOURS)]
        y = row(k)
        out.append(f'<text x="{f.x0 - 10}" y="{y + 4:.1f}" text-anchor="end">{E(c["name"])}</text>')
        if c["tpmc"]:
            m = c["tpmc"]["median"]
            out.append(f'<line class="median" x1="{X(m):.1f}" x2="{X(m):.1f}" y1="{y - 18:.1f}" '
                       f'y2="{y + 18:.1f}" stroke="{colour}" stroke-width="3"><title>{E(c["name"])}: '
                       f'median {fmt(m)} tpmC</title></line>')
        for j, t in enumerate(t for t in summary["trials"] if t["configuration"] == c["name"]):
            dy = (j % 5 - 2) * 4
            what = ("left out" if not t["used"] else "trust warning" if t["trust_warning"] else "used")
            fill = colour if what == "used" else "#fff"
            out.append(f'<circle class="datum {what.replace(" ", "-")}" cx="{X(t["tpmc"]):.1f}" '
                       f'cy="{y + dy:.1f}" r="4" fill="{fill}" stroke="{colour}" stroke-width="1.5">'
                       f'<title>{E(t["file"])}, trial {t["order"]}: {fmt(t["tpmc"])} tpmC, '
                       f'{E(t["verdict"])}, {what}</title></circle>')
    legend = [("trials (dots; a ring: trust warning, kept or left out), median (bar)", COLOURS[0])]
    return out + svg_close(legend)


def ratio_chart(summary, name="ratio"):
    """Each comparison's ratio of medians with its interval, against 1."""
    comps = [v for v in summary["comparisons"] if v["ratio"] is not None]
    f = Frame(920, 100 + 50 * max(1, len(comps)), left=200)
    ends = [x for v in comps for x in (v["low"], v["high"])] + [1.0]
    span = max(abs(x - 1) for x in ends) * 1.15 or 0.05
    xt = nice_ticks((1 - span - 1) * 100, (1 + span - 1) * 100)
    X = lambda v: f.lin((v - 1) * 100, xt[0], xt[-1], f.x0, f.x1)
    level = f'{comps[0]["confidence_percent"]:g} %' if comps else ""
    out = svg_open(name, "ratio of medians", f, f"other / base - 1, with its {level} interval")
    for v in xt:
        out.append(f'<line x1="{X(1 + v / 100):.1f}" x2="{X(1 + v / 100):.1f}" y1="{f.y1}" '
                   f'y2="{f.y0}" class="grid"/><text x="{X(1 + v / 100):.1f}" y="{f.y0 + 18}" '
                   f'text-anchor="middle">{tick_text(v)} %</text>')
    out.append(f'<line class="zero" x1="{X(1):.1f}" x2="{X(1):.1f}" y1="{f.y1}" y2="{f.y0}" '
               f'stroke="#333" stroke-dasharray="4 3"/>')
    for k, v in enumerate(comps):
        y = f.y1 + (k + 0.5) * (f.y0 - f.y1) / len(comps)
        colour = COLOURS[1] if v["shown"] else "#888"
        out.append(f'<text x="{f.x0 - 10}" y="{y + 4:.1f}" text-anchor="end">'
                   f'{E(v["other"])} / {E(v["base"])}</text>')
        out.append(f'<line class="interval" x1="{X(v["low"]):.1f}" x2="{X(v["high"]):.1f}" '
                   f'y1="{y:.1f}" y2="{y:.1f}" stroke="{colour}" stroke-width="6">'
                   f'<title>{level} interval {signed((v["low"] - 1) * 100)} to '
                   f'{signed((v["high"] - 1) * 100)} %</title></line>')
        out.append(f'<circle class="datum" cx="{X(v["ratio"]):.1f}" cy="{y:.1f}" r="6" fill="#fff" '
                   f'stroke="{colour}" stroke-width="2"><title>ratio of medians {v["ratio"]:.3f}'
                   f'</title></circle>')
    return out + svg_close([(f"ratio of medians (dot), {level} interval (bar); grey: holds 0",
                             COLOURS[1])])


def experiment_page(summary, title):
    s = summary["settings"]
    body = [f"<h1>{E(title)}</h1>",
            f'<p class="sub">{E(summary["started_at"])} to {E(summary["ended_at"])} · '
            f'{len(summary["trials"])} trials · {plural(s["warehouses"], "warehouse")} · '
            f'{plural(s["terminals"], "terminal")} · {E(s["connection"])} · '
            f'{duration(s["run_duration_ms"])} each, {duration(s["ramp_up_ms"])} of it ramp-up</p>']
    for v in summary["comparisons"]:
        body.append(f'<p class="verdict {"shown" if v["shown"] else "none"}"><b>{E(v["line"])}</b></p>')
    warned = [t["file"] for t in summary["trials"] if t["trust_warning"]]
    if warned:
        body.append(f'<p class="warn">{len(warned)} of {len(summary["trials"])} trials carry a '
                    f'trust warning (other processes or steal above the limits), '
                    f'{"left out of" if summary["leave_out_warned"] else "kept in"} the figures: '
                    f'{E(", ".join(warned))}</p>')
    for w in summary["warnings"]:
        if "trust warning" not in w:
            body.append(f'<p class="warn">{E(w)}</p>')
    body += experiment_chart(summary)
    if any(v["ratio"] is not None for v in summary["comparisons"]):
        body += ratio_chart(summary)
    body.append(f"<p>Interval: {E(summary['method'])}.</p>")
    body.append("<h2>Configurations side by side</h2>")
    configs = summary["configurations"]
    names = sorted({line.split("=", 1)[0].strip() for c in configs for line in c["settings"]},
                   key=str.lower)

    def value(c, setting):
        for line in c["settings"]:
            if line.split("=", 1)[0].strip().lower() == setting.lower():
                return line.split("=", 1)[1].strip()
        return "(not set)"

    rows = [[n] + [value(c, n) for c in configs] for n in names]
    for label, key in (("trials used", None), ("tpmC median", "median"), ("min", "min"),
                       ("max", "max"), ("spread", "spread_percent")):
        cells = []
        for c in configs:
            if key is None:
                cells.append(f'{c["used"]}/{c["trials"]}')
            elif not c["tpmc"]:
                cells.append("-")
            elif key == "spread_percent":
                cells.append(f'{c["tpmc"][key]:.1f}\u00a0%')
            else:
                cells.append(fmt(c["tpmc"][key]))
        rows.append([label] + cells)
    for label, key in (("server mode (read)", "server_mode"), ("GC policy (read)", "gc_policy")):
        rows.append([label] + [", ".join(sorted({t[key] for t in summary["trials"]
                                                 if t["configuration"] == c["name"]})) or "-"
                               for c in configs])
    body += table(["setting"] + [c["name"] for c in configs], rows)
    body.append("<h2>Trials, in the order they ran</h2>")
    rows = []
    for t in summary["trials"]:
        used = "used" if t["used"] else "left out"
        rows.append([t["order"], t["configuration"], t["file"], t["started_at"][:19].replace("T", " "),
                     Raw(E(t["verdict"]) if t["verdict"] == "completed"
                         else f'<span class="warn">{E(t["verdict"])}</span>'),
                     fmt(t["tpmc"]),
                     f'{t["other_cpu_percent"]:.1f}\u00a0%' if "other_cpu_percent" in t else "-",
                     f'{t["steal_percent"]:.1f}\u00a0%' if "steal_percent" in t else "-",
                     Raw(f'<span class="warn">{used}, trust warning</span>') if t["trust_warning"]
                     else used])
    body += table(["#", "configuration", "file", "started (UTC)", "verdict", "tpmC", "other CPU",
                   "steal", "figure"], rows, numeric=[0, 5, 6, 7])
    return page_html(title, body, summary)


def experiment_arguments(configurations, settings, results):
    """The experiment's configurations [(name, [lines])] and trials [(name, file)]
    from --configuration=NAME, --setting=NAME=LINE and NAME=RESULT arguments."""
    names = []
    for n in configurations:
        if not CONFIG_NAME.fullmatch(n):
            raise Usage(f"--configuration={n}: a name of letters, digits, '.', '_' or '-'")
        if n in names:
            raise Usage(f"--configuration={n} given twice")
        names.append(n)
    lines = {n: [] for n in names}
    for s in settings:
        n, _, line = s.partition("=")
        if n not in lines or "=" not in line:
            raise Usage(f"--setting={s}: not NAME=Setting = value of a --configuration")
        lines[n].append(line.strip())
    entries = []
    for r in results:
        n, _, path = r.partition("=")
        if n not in lines or not path:
            raise Usage(f"{r}: not NAME=RESULT of a --configuration")
        entries.append((n, path))
    if len(names) < 2:
        raise Usage("an experiment needs two --configuration or more")
    return [(n, lines[n]) for n in names], entries


def plain(value):
    """A page's value as console text: markup dropped, entities read."""
    return html.unescape(re.sub(r"<[^>]*>", "", value)) if isinstance(value, Raw) else value


# ---------------------------------------------------------------------------
# system-audit: the growth of the audited figures between two readings of one
# database (derozev --audit-read) against the sum of the per-warehouse figures
# that the drivers which ran in between recorded in their results
# (audit.driver_sums). One line per figure, then the verdict.

READING_FORMAT = "derozev-audit-reading"
READING_VERSION = 2
# The audited figures, as the driver names them (driver/stats/AuditLedger.cpp).
AUDIT_FIGURES = [
    ("orders", "orders stored"), ("next_order_ids", "order numbers taken"),
    ("order_lines", "order lines stored"), ("new_order_rows", "NEW_ORDER rows growth"),
    ("carriers_set", "carriers set"), ("lines_delivered", "delivery dates set"),
    ("amount_delivered_cents", "amounts delivered"), ("history_rows", "HISTORY rows"),
    ("history_amount_cents", "H_AMOUNT growth"), ("w_ytd_cents", "W_YTD growth"),
    ("d_ytd_cents", "D_YTD growth"),
    ("order_customers", "O_C_ID sum"),
    ("order_line_counts", "O_OL_CNT sum"),
    ("all_local_orders", "all-local orders"),
    ("orders_in_run", "orders entered in the run"),
    ("line_items", "OL_I_ID sum"),
    ("line_suppliers", "OL_SUPPLY_W_ID sum"),
    ("line_quantities", "OL_QUANTITY sum"),
    ("line_amount_cents", "OL_AMOUNT sum"),
    ("carrier_ids", "O_CARRIER_ID sum"),
    ("delivered_order_ids", "delivered order numbers"),
    ("oldest_undelivered", "oldest undelivered orders"),
    ("lines_in_run", "lines delivered in the run"),
    ("history_in_run", "payments dated in the run"),
    ("c_delivery_cnt", "C_DELIVERY_CNT growth"),
    ("c_balance_cents", "C_BALANCE growth"), ("c_ytd_payment_cents", "C_YTD_PAYMENT growth"),
    ("c_payment_cnt", "C_PAYMENT_CNT growth"), ("c_balance_by_customer", "C_BALANCE by customer"),
    ("s_ytd", "S_YTD growth"), ("s_order_cnt", "S_ORDER_CNT growth"),
    ("s_remote_cnt", "S_REMOTE_CNT growth"),
]
FIGURE = Int(-2 ** 63, 2 ** 63 - 1)
FIGURES = {key: FIGURE for key, _ in AUDIT_FIGURES}
READING_KIND = {"format": TEXT, "version": Int(), "database": TEXT, "database_file?": TEXT,
                "database_id?": TEXT, "taken_at": WHEN, "read_ms": COUNT,
                "warehouses": Arr(dict({"warehouse": Int(1, MAX_WAREHOUSES)}, **FIGURES),
                                  MAX_WAREHOUSES)}
DRIVER_SUMS_KIND = Arr({"warehouse": Int(1, MAX_WAREHOUSES), "committed": FIGURES,
                        "unknown_up": {key: Int() for key, _ in AUDIT_FIGURES},
                        "unknown_down": {key: Int() for key, _ in AUDIT_FIGURES}},
                       MAX_WAREHOUSES)


class AuditMismatch(Refusal):
    """A system audit whose figures do not match."""
    status = 5


def load_reading(path):
    """{warehouse: {key: figure}}, the time, the database as named and the
    database's identity (database_identity) of a checked reading."""
    doc = read_document(path)
    if not isinstance(doc, dict) or doc.get("format") != READING_FORMAT:
        raise InputError(f"{path}: not a {READING_FORMAT} document")
    if doc.get("version") != READING_VERSION:
        raise InputError(f"{path}: version: {json.dumps(doc.get('version'))[:20]}, this tool "
                         f"reads the integer {READING_VERSION}")
    checked(doc, READING_KIND, path)
    figures = {}
    for i, w in enumerate(doc["warehouses"]):
        if w["warehouse"] in figures:
            raise InputError(f"{path}: warehouses[{i}]: warehouse {w['warehouse']} a second time")
        figures[w["warehouse"]] = w
    return figures, unix_seconds(doc["taken_at"]), doc["database"], database_identity(doc)


def database_identity(doc):
    """(file, identity) of the database a checked reading or result is of, as the
    engine named them; "unknown" for what was not read."""
    where = doc.get("engine", doc)
    return where.get("database_file", "unknown") or "unknown", where.get("database_id", "unknown")


def check_same_database(identity, path, reference, reference_path):
    """Refuses path when its database is not reference_path's: a file or an
    identity that both know and that differ."""
    for (mine, theirs), what in zip(zip(identity, reference), ("database_file", "database_id")):
        if "unknown" not in (mine, theirs) and mine != theirs:
            raise InputError(f"{path}: {what} {mine!r}, not {reference_path}'s {theirs!r}: "
                             f"readings and results of another database")


def driver_sums(doc, path):
    """The audit.driver_sums of a checked result, checked."""
    audit = doc.get("audit")
    if not isinstance(audit, dict) or "driver_sums" not in audit:
        raise InputError(f"{path}: audit.driver_sums is missing (a run without an audit, or of "
                         f"a driver that records no per-warehouse figures)")
    checked(audit["driver_sums"], DRIVER_SUMS_KIND, f"{path}: audit.driver_sums")
    return audit["driver_sums"]


def audit_verdict(database, drivers, up, down):
    off = database - drivers
    if off == 0:
        return "holds"
    return "uncertain" if (0 < off <= up or 0 < -off <= down) else "mismatch"


def audit_figure(key, value):
    if not key.endswith("_cents"):
        return str(value)
    sign = "-" if value < 0 else ""
    return f"{sign}{abs(value) // 100}.{abs(value) % 100:02d}"


def system_audit(before_path, after_path, result_paths):
    """The lines of the system audit and its verdict; refusals for inputs that
    cannot be compared."""
    before, before_at, before_db, identity = load_reading(before_path)
    after, after_at, after_db, after_identity = load_reading(after_path)
    check_same_database(after_identity, after_path, identity, before_path)
    if sorted(before) != sorted(after):
        raise InputError(f"{after_path}: warehouses differ from those of {before_path}")
    if after_at < before_at:
        raise InputError(f"{after_path}: taken before {before_path}")
    sums = []
    seen = {}
    for path in result_paths:
        kind, doc = load(path)
        if kind != RUN:
            raise InputError(f"{path}: not a {FORMAT} document of a run")
        if "merged_from" in doc:
            raise InputError(f"{path}: a merged result; give the drivers' own results")
        run_id = doc.get("run_id")
        if run_id is not None and run_id in seen:
            raise InputError(f"{path}: the same run as {seen[run_id]}")
        seen[run_id] = path
        check_same_database(database_identity(doc), path, identity, before_path)
        for member in ("started_at", "ended_at"):
            when = unix_seconds(doc[member])
            if not before_at <= when <= after_at:
                raise InputError(f"{path}: {member} {doc[member]} lies outside the readings "
                                 f"({before_path} to {after_path})")
        for i, entry in enumerate(driver_sums(doc, path)):
            if entry["warehouse"] not in after:
                raise InputError(f"{path}: audit.driver_sums[{i}]: warehouse "
                                 f"{entry['warehouse']} is not in the readings")
            sums.append(entry)
    lines = [f"System audit of {after_db}, {len(after)} warehouses, {len(result_paths)} "
             f"driver results", "Check\tDatabase\tDrivers\tUnknown outcome\tVerdict"]
    worst = "holds"
    for key, name in AUDIT_FIGURES:
        database = sum(after[w][key] - before[w][key] for w in after)
        drivers = sum(e["committed"][key] for e in sums)
        up = sum(e["unknown_up"][key] for e in sums)
        down = sum(e["unknown_down"][key] for e in sums)
        verdict = audit_verdict(database, drivers, up, down)
        if ["holds", "uncertain", "mismatch"].index(verdict) > ["holds", "uncertain", "mismatch"].index(worst):
            worst = verdict
        unknown = audit_figure(key, up) + (f"/-{audit_figure(key, down)}" if down else "")
        lines.append(f"{name}\t{audit_figure(key, database)}\t{audit_figure(key, drivers)}\t"
                     f"{unknown}\t{verdict}")
    lines.append(f"System audit verdict: {worst}")
    return lines, worst


def experiment_command(args):
    configurations, entries = experiment_arguments(args.configuration, args.setting, args.results)
    files = [f for _, f in entries]
    check_outputs([args.output, args.json], files)
    identities = [input_identity(n) for n in files]
    loaded = [load(n) for n in files]
    for (kind, _), n in zip(loaded, files):
        if kind == LOAD:
            raise InputError(f"{n}: a {LOAD_FORMAT} document: 'page' reads it, alone")
    docs = [doc for _, doc in loaded]
    if not 50 <= args.confidence <= 99.9:
        raise Usage(f"--confidence={args.confidence:g}: a percentage from 50 to 99.9")
    summary = experiment_summary(configurations, entries, docs, identities, args.leave_out_warned,
                                 args.confidence)
    summary["command_line"] = ["derozev-report", "experiment"] + sys.argv[2:]
    for w in summary["warnings"]:
        print(f"derozev-report: {w}", file=sys.stderr)
    print("\n".join(experiment_lines(summary)))
    if args.json:
        write(args.json, json.dumps(summary, indent=1, allow_nan=False) + "\n")
    if args.output:
        names = " against ".join(n for n, _ in reversed(configurations))
        write(args.output, experiment_page(summary, args.title or f"Experiment: {names}"))
    return 0


# ---------------------------------------------------------------------------
# Following a run while it goes: page --follow RESULT-OR-ADDRESS.

FOLLOW_TYPES = ["new_order", "payment", "order_status", "delivery", "stock_level"]
METRICS_LINE = re.compile(r'^([a-zA-Z_:][a-zA-Z0-9_:]*)(?:\{(.*)\})? (\S+)$')
METRICS_LABEL = re.compile(r'([a-zA-Z_][a-zA-Z0-9_]*)="((?:[^"\\]|\\.)*)"')


def parse_metrics(text):
    """The samples of a Prometheus text as {(name, ((label, value), ...)): number}."""
    samples = {}
    for line in text.splitlines():
        m = METRICS_LINE.match(line)
        if not m or line.startswith("#"):
            continue
        labels = tuple(sorted(METRICS_LABEL.findall(m.group(2) or "")))
        samples[(m.group(1), labels)] = float(m.group(3))
    return samples


def metric(samples, name, **labels):
    return samples.get((name, tuple(sorted(labels.items()))))


def scrape_metrics(address, timeout=5):
    """The samples of the driver's endpoint at HOST:PORT; None when it does not answer."""
    import urllib.request
    try:
        with urllib.request.urlopen(f"http://{address}/metrics", timeout=timeout) as answer:
            return parse_metrics(answer.read().decode("utf-8"))
    except (OSError, ValueError):
        return None


def follow_p90_ms(samples, kind, phase):
    """The 90th percentile's bucket bound of a type's response times, ms; None when empty."""
    bounds = sorted((float(dict(labels)["le"]), v) for (name, labels), v in samples.items()
                    if name == "derozev_response_time_seconds_bucket"
                    and dict(labels).get("type") == kind and dict(labels).get("phase") == phase)
    if not bounds or bounds[-1][1] == 0:
        return None
    for le, count in bounds:
        if count >= 0.9 * bounds[-1][1]:
            return le * 1000
    return None


def follow_page(address, history, every, ended):
    """The page of a run followed at its endpoint: history is every scrape taken."""
    last = history[-1]
    phase = next((dict(labels)["phase"] for (name, labels), v in last.items()
                  if name == "derozev_phase" and v == 1), "unknown")
    elapsed = metric(last, "derozev_elapsed_seconds") or 0
    points = {}
    for h in history:
        index = metric(h, "derozev_point")
        if index is not None:
            measuring = metric(h, "derozev_phase", phase="ramp_up") != 1
            points[int(index)] = {"index": int(index), "time_s": metric(h, "derozev_elapsed_seconds"),
                                  "mqth": metric(h, "derozev_mqth"), "ramp_up": not measuring}
    points = [points[k] for k in sorted(points)]
    measured = [p for p in points if not p["ramp_up"]]
    start_s = measured[0]["time_s"] if measured else elapsed
    new_orders = metric(last, "derozev_transactions_completed_total", type="new_order",
                        phase="measurement") or 0
    # The measured New-Orders over the measurement so far; the first measured
    # point's start is a point's span before it.
    span = points[1]["time_s"] - points[0]["time_s"] if len(points) > 1 else 0
    since = (measured[-1]["time_s"] - start_s + span) if measured else 0
    tpmc = new_orders * 60 / since if since > 0 else 0
    doc = {"points": points, "measurement": {"tpmc": tpmc, "start_s": start_s - span if measured else elapsed,
                                             "end_s": measured[-1]["time_s"] if measured else elapsed}}
    seen = f"point {points[-1]['index']}, " if points and phase != "ended" else ""
    if ended:
        state = (f"The run has ended ({seen}{fmt(elapsed, 1)} s, its endpoint's last figures): "
                 "the final page is the result file's (derozev-report page RESULT).")
    else:
        state = (f"Run in progress: {phase.replace('_', '-')}, {seen}{fmt(elapsed, 1)} s since the "
                 f"start; this page is written again every {fmt(every, 1)} s.")
    body = [f"<h1>{E('Run at ' + address)}</h1>", f'<p class="warn" id="follow-state">{E(state)}</p>',
            '<div class="big">'
            f'<div><b>{fmt(tpmc)}</b><span>tpmC so far</span></div>'
            f'<div><b>{int(new_orders):,}</b><span>New-Orders measured</span></div>'
            f'<div><b>{fmt(metric(last, "derozev_mqth") or 0)}</b><span>MQTh of the last point</span></div>'
            f'<div><b>{int(metric(last, "derozev_reconnections_total") or 0):,}</b><span>reconnections</span></div>'
            "</div>"]
    if points:
        body += mqth_chart([("run", doc, COLOURS[0])])
    rows = []
    for kind in FOLLOW_TYPES:
        done = metric(last, "derozev_transactions_completed_total", type=kind, phase="measurement")
        failed = metric(last, "derozev_transactions_failed_total", type=kind, phase="measurement")
        p90 = follow_p90_ms(last, kind, "measurement")
        rows.append([kind.replace("_", "-"), f"{int(done or 0):,}", f"{int(failed or 0):,}",
                     "-" if p90 is None else f"≤ {fmt(p90, 1)}"])
    body.append("<h2>The measurement interval so far</h2>")
    body += table(["type", "completed", "failed", "p90 ms (bucket bound)"], rows, numeric=(1, 2, 3))
    return page_html(f"Run at {address}", body, refresh=None if ended else every)


def follow(target, output, every, patience=60):
    """Writes the page of a run while it goes: of its result file once that is
    there (RESULT), or of its --metrics endpoint at HOST:PORT until the endpoint
    stops. 0 once the final page is written; 1 when nothing was ever found."""
    import time
    if os.path.exists(target) or not re.match(r"^[A-Za-z0-9.-]+:[0-9]+$", target):
        waited = 0
        while not os.path.exists(target):
            if waited == 0:
                write(output, page_html("Run in progress", [
                    f'<p class="warn" id="follow-state">{E("Run in progress: waiting for " + target)}</p>'],
                    refresh=every))
            time.sleep(every)
            waited += every
        time.sleep(min(every, 1))  # the driver writes it whole, then renames; let it settle
        kind, doc = load(target)
        doc, warnings = merge([doc], [target], [input_identity(target)])
        write(output, run_page(doc, f"Run of {doc['started_at'][:16].replace('T', ' ')} UTC", warnings))
        return 0
    history, missed = [], 0
    while True:
        samples = scrape_metrics(target)
        if samples is not None:
            history.append(samples)
            write(output, follow_page(target, history, every, ended=False))
            missed = 0
        elif history:
            write(output, follow_page(target, history, every, ended=True))
            return 0
        else:
            missed += every
            if missed > patience:
                raise InputError(f"{target}: no --metrics endpoint answers there")
        time.sleep(every)


def main(argv):
    parser = argparse.ArgumentParser(prog="derozev-report", description=__doc__.split("\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("page", help="HTML page of one run, of drivers on slices merged, or of a load")
    p.add_argument("results", nargs="+")
    p.add_argument("-o", "--output", default="-")
    p.add_argument("--title")
    p.add_argument("--force", action="store_true", help="merge what does not look like slices of one run")
    p.add_argument("--follow", action="store_true",
                   help="follow a run while it goes: RESULT (written at its end) or the HOST:PORT "
                        "of its --metrics endpoint; the page is written again every --every seconds")
    p.add_argument("--every", type=float, default=5, help="seconds between two pages with --follow (5)")
    p = sub.add_parser("merge", help="one result for drivers on slices of one database")
    p.add_argument("results", nargs="+")
    p.add_argument("-o", "--output", default="-")
    p.add_argument("--force", action="store_true", help="merge what does not look like slices of one run")
    p = sub.add_parser("compare", help="two runs side by side")
    p.add_argument("results", nargs=2, metavar="RESULT")
    p.add_argument("-o", "--output")
    p = sub.add_parser("experiment", help="trials of several configurations: the verdict with its interval")
    p.add_argument("results", nargs="+", metavar="NAME=RESULT")
    p.add_argument("--configuration", action="append", default=[], metavar="NAME")
    p.add_argument("--setting", action="append", default=[], metavar="NAME=LINE")
    p.add_argument("--confidence", type=float, default=95.0, metavar="PERCENT",
                   help="the intervals' confidence (95)")
    p.add_argument("--leave-out-warned", action="store_true",
                   help="leave trials with a trust warning out of the figures")
    p.add_argument("-o", "--output")
    p.add_argument("--json")
    p.add_argument("--title")
    p = sub.add_parser("system", help="page and verdict of a system launched over several hosts")
    p.add_argument("launch", metavar="LAUNCH.json")
    p.add_argument("-o", "--output", default="-")
    p.add_argument("--json", help="several databases: their merged document of independent systems")
    p = sub.add_parser("csv", help="points, percentiles and per-second counts as CSV")
    p.add_argument("results", nargs="+")
    p.add_argument("--points")
    p.add_argument("--percentiles")
    p.add_argument("--seconds", help="the transactions of each type per second")
    p = sub.add_parser("system-audit", help="two readings of a database against the drivers' figures")
    p.add_argument("before", metavar="BEFORE")
    p.add_argument("after", metavar="AFTER")
    p.add_argument("results", nargs="+", metavar="RESULT")
    p = sub.add_parser("sweep", help="trials of a sweep against terminals")
    p.add_argument("results", nargs="+")
    p.add_argument("-o", "--output")
    p.add_argument("--json")
    p.add_argument("--title")
    args = parser.parse_args(argv)

    if args.command == "system-audit":
        try:
            lines, verdict = system_audit(args.before, args.after, args.results)
        except Refusal as e:
            print(f"derozev-report: {e}", file=sys.stderr)
            return e.status
        print("\n".join(lines))
        return AuditMismatch.status if verdict == "mismatch" else 0

    try:
        if args.command == "page" and args.follow:
            if len(args.results) != 1 or args.output in (None, "-") or args.every <= 0:
                raise InputError("page --follow takes one RESULT or HOST:PORT, -o PAGE and --every > 0")
            check_outputs([args.output], [n for n in args.results if os.path.exists(n)])
            return follow(args.results[0], args.output, args.every)
        if args.command == "system":
            check_outputs([args.output, args.json], [args.launch])
            page, line, passed = system_page(args.launch, args.json)
            write(args.output, page)
            print(line)
            return 0 if passed else 5
        if args.command == "experiment":
            return experiment_command(args)
        outputs = ([args.points, args.percentiles, args.seconds] if args.command == "csv" else
                   [args.output, args.json] if args.command == "sweep" else [args.output])
        check_outputs(outputs, args.results)
        acid = acid_document(args.results[0]) if args.command == "page" else None
        if acid is not None and len(args.results) == 1:
            write(args.output, acid_page(acid, args.title or (
                f"derozev ACID tests of {acid['started_at'][:16].replace('T', ' ')} UTC")))
            return 0
        identities = [input_identity(n) for n in args.results]
        loaded = [load(n) for n in args.results]
        docs = [doc for _, doc in loaded]
        loads = [n for (kind, _), n in zip(loaded, args.results) if kind == LOAD]
        if args.command == "page" and loads and len(docs) == 1:
            write(args.output, load_page(docs[0], args.title or
                                         f"quarfill load of {docs[0]['started_at'][:16].replace('T', ' ')} UTC"))
            return 0
        if loads:
            raise InputError(f"{loads[0]}: a {LOAD_FORMAT} document: 'page' reads it, alone")
        if args.command in ("page", "merge"):
            doc, warnings = merge(docs, args.results, identities, args.force)
            for w in warnings:
                print(f"derozev-report: {w}", file=sys.stderr)
            if args.command == "merge":
                write(args.output, json.dumps(doc, indent=1, allow_nan=False) + "\n")
            else:
                title = args.title or (
                    f"derozev run of {doc['started_at'][:16].replace('T', ' ')} UTC" if len(docs) == 1
                    else f"{len(docs)} derozev drivers on one database")
                write(args.output, run_page(doc, title, warnings))
        elif args.command == "sweep":
            summary = sweep_summary(docs, args.results, identities)
            summary["command_line"] = ["derozev-report", "sweep"] + list(args.results)
            for w in summary["warnings"]:
                print(f"derozev-report: {w}", file=sys.stderr)
            print("\n".join(sweep_lines(summary)))
            if args.json:
                write(args.json, json.dumps(summary, indent=1) + "\n")
            if args.output:
                title = args.title or (f"Sweep of {summary['started_at'][:16].replace('T', ' ')} "
                                       f"UTC, {plural(summary['settings']['warehouses'], 'warehouse')}")
                write(args.output, sweep_page(summary, title, docs))
        elif args.command == "compare":
            problem = same_trials(docs, args.results, identities)
            if problem:
                raise ExperimentRefused(problem)
            for k, x, y in fact_differences(docs[0], docs[1]):
                print(f"differs: {k}: {plain(x)} | {plain(y)}")
            for doc, name in zip(docs, args.results):
                if trust_warned(doc):
                    print(f"trust warning: {name}: {plain(dict(machine_pairs(doc))['trust figure'])}")
            print(f"Verdict: {compare_verdict(docs[0], docs[1], args.results)['line']}")
            rows = comparison_rows(docs[0], docs[1])
            width = max(len(r[0]) for r in rows)
            print(f"{'figure':<{width}}  {'base':>14}  {'other':>14}  {'ratio':>7}")
            for r in rows:
                print(f"{r[0]:<{width}}  {r[1]:>14}  {r[2]:>14}  {r[3]:>7}")
            if args.output:
                write(args.output, compare_page(docs[0], docs[1], args.results))
        else:
            if not args.points and not args.percentiles and not args.seconds:
                write("-", csv_points(docs, args.results) + "\n" + csv_percentiles(docs, args.results))
            if args.points:
                write(args.points, csv_points(docs, args.results))
            if args.percentiles:
                write(args.percentiles, csv_percentiles(docs, args.results))
            if args.seconds:
                write(args.seconds, csv_seconds(docs, args.results))
    except Refusal as e:
        print(f"derozev-report: {e}", file=sys.stderr)
        return e.status
    return 0
