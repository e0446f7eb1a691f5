"""SVG charts of the pages: plain elements, every data mark of class "datum";
the number formats the pages share.
"""
import html
import math

from .documents import DECK_SHARES, PERCENTILES, TYPE_KEYS, TYPE_NAMES
from .histogram import Histogram


COLOURS = ["#1f6fb4", "#e07b00", "#2f9e44", "#c2255c", "#7048e8"]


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
