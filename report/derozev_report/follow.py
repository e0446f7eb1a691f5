"""Following a run while it goes (page --follow): the page again and again from
the run's --metrics endpoint, or at the end from the result it writes.
"""
import os
import re

from .charts import COLOURS, E, fmt, mqth_chart
from .documents import InputError, load
from .merge import merge
from .pages import page_html, run_page, table
from .safe_write import input_identity, write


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
