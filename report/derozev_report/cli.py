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
import sys

from .acid import acid_document, acid_page
from .audit import AuditMismatch, system_audit
from .compare import (compare_page, compare_verdict, comparison_rows, fact_differences,
                      same_trials, trust_warned)
from .csv import csv_percentiles, csv_points, csv_seconds
from .documents import ExperimentRefused, InputError, LOAD, LOAD_FORMAT, Refusal, load
from .experiment import experiment_command
from .follow import follow
from .merge import merge
from .pages import load_page, machine_pairs, plain, plural, run_page
from .safe_write import check_outputs, input_identity, write
from .sweep import sweep_lines, sweep_page, sweep_summary
from .system import system_page


def page_command(args):
    if args.follow:
        if len(args.results) != 1 or args.output in (None, "-") or args.every <= 0:
            raise InputError("page --follow takes one RESULT or HOST:PORT, -o PAGE and --every > 0")
        check_outputs([args.output], [n for n in args.results if os.path.exists(n)])
        return follow(args.results[0], args.output, args.every)
    check_outputs([args.output], args.results)
    acid = acid_document(args.results[0])
    if acid is not None and len(args.results) == 1:
        write(args.output, acid_page(acid, args.title or (
            f"derozev ACID tests of {acid['started_at'][:16].replace('T', ' ')} UTC")))
        return 0
    identities, loaded = read_inputs(args.results)
    if len(loaded) == 1 and loaded[0][0] == LOAD:
        doc = loaded[0][1]
        write(args.output, load_page(doc, args.title or
                                     f"quarfill load of {doc['started_at'][:16].replace('T', ' ')} UTC"))
        return 0
    docs = runs_only(loaded, args.results)
    doc, warnings = merged_runs(docs, args, identities)
    title = args.title or (
        f"derozev run of {doc['started_at'][:16].replace('T', ' ')} UTC" if len(docs) == 1
        else f"{len(docs)} derozev drivers on one database")
    write(args.output, run_page(doc, title, warnings))
    return 0


def merge_command(args):
    check_outputs([args.output], args.results)
    identities, loaded = read_inputs(args.results)
    doc, _ = merged_runs(runs_only(loaded, args.results), args, identities)
    write(args.output, json.dumps(doc, indent=1, allow_nan=False) + "\n")
    return 0


def compare_command(args):
    check_outputs([args.output], args.results)
    identities, loaded = read_inputs(args.results)
    docs = runs_only(loaded, args.results)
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
    return 0


def system_command(args):
    check_outputs([args.output, args.json], [args.launch])
    page, line, passed = system_page(args.launch, args.json)
    write(args.output, page)
    print(line)
    return 0 if passed else 5


def csv_command(args):
    check_outputs([args.points, args.percentiles, args.seconds], args.results)
    identities, loaded = read_inputs(args.results)
    docs = runs_only(loaded, args.results)
    if not args.points and not args.percentiles and not args.seconds:
        write("-", csv_points(docs, args.results) + "\n" + csv_percentiles(docs, args.results))
    if args.points:
        write(args.points, csv_points(docs, args.results))
    if args.percentiles:
        write(args.percentiles, csv_percentiles(docs, args.results))
    if args.seconds:
        write(args.seconds, csv_seconds(docs, args.results))
    return 0


def system_audit_command(args):
    lines, verdict = system_audit(args.before, args.after, args.results)
    print("\n".join(lines))
    return AuditMismatch.status if verdict == "mismatch" else 0


def sweep_command(args):
    check_outputs([args.output, args.json], args.results)
    identities, loaded = read_inputs(args.results)
    docs = runs_only(loaded, args.results)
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
    return 0


def read_inputs(results):
    """The inputs' identities and their loaded documents, (kind, document) each."""
    return [input_identity(n) for n in results], [load(n) for n in results]


def runs_only(loaded, results):
    """The derozev results of loaded; a quarfill result is read by 'page' alone."""
    loads = [n for (kind, _), n in zip(loaded, results) if kind == LOAD]
    if loads:
        raise InputError(f"{loads[0]}: a {LOAD_FORMAT} document: 'page' reads it, alone")
    return [doc for _, doc in loaded]


def merged_runs(docs, args, identities):
    """The merge of docs, its warnings printed one a line on standard error."""
    doc, warnings = merge(docs, args.results, identities, args.force)
    for w in warnings:
        print(f"derozev-report: {w}", file=sys.stderr)
    return doc, warnings


def parser():
    """The command line: a subcommand each, with the function that runs it."""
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
    p.set_defaults(func=page_command)
    p = sub.add_parser("merge", help="one result for drivers on slices of one database")
    p.add_argument("results", nargs="+")
    p.add_argument("-o", "--output", default="-")
    p.add_argument("--force", action="store_true", help="merge what does not look like slices of one run")
    p.set_defaults(func=merge_command)
    p = sub.add_parser("compare", help="two runs side by side")
    p.add_argument("results", nargs=2, metavar="RESULT")
    p.add_argument("-o", "--output")
    p.set_defaults(func=compare_command)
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
    p.set_defaults(func=experiment_command)
    p = sub.add_parser("system", help="page and verdict of a system launched over several hosts")
    p.add_argument("launch", metavar="LAUNCH.json")
    p.add_argument("-o", "--output", default="-")
    p.add_argument("--json", help="several databases: their merged document of independent systems")
    p.set_defaults(func=system_command)
    p = sub.add_parser("csv", help="points, percentiles and per-second counts as CSV")
    p.add_argument("results", nargs="+")
    p.add_argument("--points")
    p.add_argument("--percentiles")
    p.add_argument("--seconds", help="the transactions of each type per second")
    p.set_defaults(func=csv_command)
    p = sub.add_parser("system-audit", help="two readings of a database against the drivers' figures")
    p.add_argument("before", metavar="BEFORE")
    p.add_argument("after", metavar="AFTER")
    p.add_argument("results", nargs="+", metavar="RESULT")
    p.set_defaults(func=system_audit_command)
    p = sub.add_parser("sweep", help="trials of a sweep against terminals")
    p.add_argument("results", nargs="+")
    p.add_argument("-o", "--output")
    p.add_argument("--json")
    p.add_argument("--title")
    p.set_defaults(func=sweep_command)
    return parser


def main(argv):
    args = parser().parse_args(argv)
    try:
        return args.func(args)
    except Refusal as e:
        print(f"derozev-report: {e}", file=sys.stderr)
        return e.status
