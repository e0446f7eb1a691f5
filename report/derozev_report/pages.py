"""The HTML pages of a run and of a load: the page frame (page_html), its tables,
facts and verdicts.
"""
import html
import json
import re

from .audit import AUDIT_FIGURES
from .charts import (COLOURS, E, Frame, distribution_chart, fmt, latency_chart, mix_chart,
                     mqth_chart, ms, nice_ticks, percentile_chart, reading_charts, svg_close,
                     svg_open, throughput_chart, tick_text)
from .documents import NO_TRANSACTIONS, PERCENTILES
from .merge import mode_of, ranges_text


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


def plural(count, noun):
    return f"{count} {noun}" + ("" if count == 1 else "s")


def plain(value):
    """A page's value as console text: markup dropped, entities read."""
    return html.unescape(re.sub(r"<[^>]*>", "", value)) if isinstance(value, Raw) else value
