"""The measurement points, percentiles and per-second counts of results as CSV.
"""
import csv
import io

from .charts import ms
from .documents import PERCENTILES, TYPE_KEYS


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
