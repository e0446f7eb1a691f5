"""Trials of configurations (compare.sh): the summary with each ratio's
interval and verdict, its lines, its page and its document.
"""
import json
import os
import re
import sys

from .charts import COLOURS, E, Frame, fmt, nice_ticks, svg_close, svg_open, tick_text
from .compare import INTERVAL_METHOD, noise_verdict, same_trials, signed, spread_of, trust_warned
from .documents import ExperimentRefused, InputError, LOAD, LOAD_FORMAT, Usage, load
from .pages import Raw, duration, page_html, plural, table
from .safe_write import check_outputs, input_identity, write
from .sweep import SWEEP_OWN_OPTIONS, SWEEP_SAME_SETTINGS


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
