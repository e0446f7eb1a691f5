"""The trials of a sweep (sweep.sh) against terminals: the summary, the best
count, its lines and its page.
"""
import math
import os

from .charts import COLOURS, E, Frame, fmt, ms, nice_ticks, svg_close, svg_open, tick_text
from .compare import INTERVAL_METHOD, noise_verdict, spread_of
from .documents import SweepRefused
from .merge import mode_of, repeated_runs
from .pages import (Raw, duration, engine_pairs, facts_table, machine_pairs, page_html, plural,
                    settings_pairs, table)
from .safe_write import input_identity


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
