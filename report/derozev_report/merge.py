"""Results of drivers that ran together on slices of one database: whether they
are slices of one run (slice_problems) and the one document they make (merge).
"""
import datetime
import hashlib
import json
import os

from .documents import MergeRefused, TYPE_KEYS, unix_seconds
from .histogram import Histogram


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
    # A placement is the system's only where the drivers shared it.
    if any(d.get("affinity") != first.get("affinity") for d in docs):
        merged.pop("affinity", None)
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
        # The terminals' times add up: a stalled driver's time is the system's.
        for key in ("reconnections", "terminals_cancelled_at_end", "terminals_never_attached",
                    "terminal_time_ms", "terminal_time_lost_ms", "terminal_time_stalled_ms"):
            if any(key in f for f in failures):
                merged["failures"][key] = sum(f.get(key, 0) for f in failures)
        # Each driver held its own limit; the line names the largest.
        if any("stall_limit_ms" in f for f in failures):
            merged["failures"]["stall_limit_ms"] = max(f.get("stall_limit_ms", 0) for f in failures)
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
