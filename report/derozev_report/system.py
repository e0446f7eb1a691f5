"""A system that scripts/launch.sh ran over several hosts, or several databases
side by side: its verdict, its page and its document.
"""
import json
import os

from .charts import COLOURS, E, fmt, mqth_chart
from .documents import (Arr, BOOL, Enum, FORMAT, InputError, Int, MAX_WAREHOUSES, RANGES, RUN,
                        TEXT, checked, load, read_document)
from .merge import merge, ranges_text, slice_problems
from .pages import Raw, page_html, run_page, table
from .safe_write import input_identity, write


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
