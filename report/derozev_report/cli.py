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
import json
import os
import re
import sys

from .acid import acid_document, acid_page
from .audit import AuditMismatch, system_audit
from .charts import COLOURS, E, Frame, fmt, mqth_chart, nice_ticks, svg_close, svg_open, tick_text
from .compare import (INTERVAL_METHOD, compare_page, compare_verdict, comparison_rows,
                      fact_differences, noise_verdict, same_trials, signed, spread_of, trust_warned)
from .csv import csv_percentiles, csv_points, csv_seconds
from .documents import (Arr, BOOL, Enum, ExperimentRefused, FORMAT, InputError, Int, LOAD,
                        LOAD_FORMAT, MAX_WAREHOUSES, RANGES, RUN, Refusal, TEXT, Usage, checked,
                        load, read_document)
from .merge import merge, ranges_text, slice_problems
from .pages import (Raw, duration, load_page, machine_pairs, page_html, plain, plural, run_page,
                    table)
from .safe_write import check_outputs, input_identity, write
from .sweep import SWEEP_OWN_OPTIONS, SWEEP_SAME_SETTINGS, sweep_lines, sweep_page, sweep_summary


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
