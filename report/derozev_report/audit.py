"""system-audit: the growth of the audited figures between two readings of one
database against the sum of the drivers' own per-warehouse figures.
"""
import json

from .documents import (Arr, COUNT, FORMAT, InputError, Int, MAX_WAREHOUSES, RUN, Refusal, TEXT,
                        WHEN, checked, load, read_document, unix_seconds)


# ---------------------------------------------------------------------------
# system-audit: the growth of the audited figures between two readings of one
# database (derozev --audit-read) against the sum of the per-warehouse figures
# that the drivers which ran in between recorded in their results
# (audit.driver_sums). One line per figure, then the verdict.

READING_FORMAT = "derozev-audit-reading"
READING_VERSION = 2
# The audited figures, as the driver names them (driver/stats/AuditLedger.cpp).
AUDIT_FIGURES = [
    ("orders", "orders stored"), ("next_order_ids", "order numbers taken"),
    ("order_lines", "order lines stored"), ("new_order_rows", "NEW_ORDER rows growth"),
    ("carriers_set", "carriers set"), ("lines_delivered", "delivery dates set"),
    ("amount_delivered_cents", "amounts delivered"), ("history_rows", "HISTORY rows"),
    ("history_amount_cents", "H_AMOUNT growth"), ("w_ytd_cents", "W_YTD growth"),
    ("d_ytd_cents", "D_YTD growth"),
    ("order_customers", "O_C_ID sum"),
    ("order_line_counts", "O_OL_CNT sum"),
    ("all_local_orders", "all-local orders"),
    ("orders_in_run", "orders entered in the run"),
    ("line_items", "OL_I_ID sum"),
    ("line_suppliers", "OL_SUPPLY_W_ID sum"),
    ("line_quantities", "OL_QUANTITY sum"),
    ("line_amount_cents", "OL_AMOUNT sum"),
    ("carrier_ids", "O_CARRIER_ID sum"),
    ("delivered_order_ids", "delivered order numbers"),
    ("oldest_undelivered", "oldest undelivered orders"),
    ("lines_in_run", "lines delivered in the run"),
    ("history_in_run", "payments dated in the run"),
    ("c_delivery_cnt", "C_DELIVERY_CNT growth"),
    ("c_balance_cents", "C_BALANCE growth"), ("c_ytd_payment_cents", "C_YTD_PAYMENT growth"),
    ("c_payment_cnt", "C_PAYMENT_CNT growth"), ("c_balance_by_customer", "C_BALANCE by customer"),
    ("s_ytd", "S_YTD growth"), ("s_order_cnt", "S_ORDER_CNT growth"),
    ("s_remote_cnt", "S_REMOTE_CNT growth"),
]
FIGURE = Int(-2 ** 63, 2 ** 63 - 1)
FIGURES = {key: FIGURE for key, _ in AUDIT_FIGURES}
READING_KIND = {"format": TEXT, "version": Int(), "database": TEXT, "database_file?": TEXT,
                "database_id?": TEXT, "taken_at": WHEN, "read_ms": COUNT,
                "warehouses": Arr(dict({"warehouse": Int(1, MAX_WAREHOUSES)}, **FIGURES),
                                  MAX_WAREHOUSES)}
DRIVER_SUMS_KIND = Arr({"warehouse": Int(1, MAX_WAREHOUSES), "committed": FIGURES,
                        "unknown_up": {key: Int() for key, _ in AUDIT_FIGURES},
                        "unknown_down": {key: Int() for key, _ in AUDIT_FIGURES}},
                       MAX_WAREHOUSES)


class AuditMismatch(Refusal):
    """A system audit whose figures do not match."""
    status = 5


def load_reading(path):
    """{warehouse: {key: figure}}, the time, the database as named and the
    database's identity (database_identity) of a checked reading."""
    doc = read_document(path)
    if not isinstance(doc, dict) or doc.get("format") != READING_FORMAT:
        raise InputError(f"{path}: not a {READING_FORMAT} document")
    if doc.get("version") != READING_VERSION:
        raise InputError(f"{path}: version: {json.dumps(doc.get('version'))[:20]}, this tool "
                         f"reads the integer {READING_VERSION}")
    checked(doc, READING_KIND, path)
    figures = {}
    for i, w in enumerate(doc["warehouses"]):
        if w["warehouse"] in figures:
            raise InputError(f"{path}: warehouses[{i}]: warehouse {w['warehouse']} a second time")
        figures[w["warehouse"]] = w
    return figures, unix_seconds(doc["taken_at"]), doc["database"], database_identity(doc)


def database_identity(doc):
    """(file, identity) of the database a checked reading or result is of, as the
    engine named them; "unknown" for what was not read."""
    where = doc.get("engine", doc)
    return where.get("database_file", "unknown") or "unknown", where.get("database_id", "unknown")


def check_same_database(identity, path, reference, reference_path):
    """Refuses path when its database is not reference_path's: a file or an
    identity that both know and that differ."""
    for (mine, theirs), what in zip(zip(identity, reference), ("database_file", "database_id")):
        if "unknown" not in (mine, theirs) and mine != theirs:
            raise InputError(f"{path}: {what} {mine!r}, not {reference_path}'s {theirs!r}: "
                             f"readings and results of another database")


def driver_sums(doc, path):
    """The audit.driver_sums of a checked result, checked."""
    audit = doc.get("audit")
    if not isinstance(audit, dict) or "driver_sums" not in audit:
        raise InputError(f"{path}: audit.driver_sums is missing (a run without an audit, or of "
                         f"a driver that records no per-warehouse figures)")
    checked(audit["driver_sums"], DRIVER_SUMS_KIND, f"{path}: audit.driver_sums")
    return audit["driver_sums"]


def audit_verdict(database, drivers, up, down):
    off = database - drivers
    if off == 0:
        return "holds"
    return "uncertain" if (0 < off <= up or 0 < -off <= down) else "mismatch"


def audit_figure(key, value):
    if not key.endswith("_cents"):
        return str(value)
    sign = "-" if value < 0 else ""
    return f"{sign}{abs(value) // 100}.{abs(value) % 100:02d}"


def system_audit(before_path, after_path, result_paths):
    """The lines of the system audit and its verdict; refusals for inputs that
    cannot be compared."""
    before, before_at, before_db, identity = load_reading(before_path)
    after, after_at, after_db, after_identity = load_reading(after_path)
    check_same_database(after_identity, after_path, identity, before_path)
    if sorted(before) != sorted(after):
        raise InputError(f"{after_path}: warehouses differ from those of {before_path}")
    if after_at < before_at:
        raise InputError(f"{after_path}: taken before {before_path}")
    sums = []
    seen = {}
    for path in result_paths:
        kind, doc = load(path)
        if kind != RUN:
            raise InputError(f"{path}: not a {FORMAT} document of a run")
        if "merged_from" in doc:
            raise InputError(f"{path}: a merged result; give the drivers' own results")
        run_id = doc.get("run_id")
        if run_id is not None and run_id in seen:
            raise InputError(f"{path}: the same run as {seen[run_id]}")
        seen[run_id] = path
        check_same_database(database_identity(doc), path, identity, before_path)
        for member in ("started_at", "ended_at"):
            when = unix_seconds(doc[member])
            if not before_at <= when <= after_at:
                raise InputError(f"{path}: {member} {doc[member]} lies outside the readings "
                                 f"({before_path} to {after_path})")
        for i, entry in enumerate(driver_sums(doc, path)):
            if entry["warehouse"] not in after:
                raise InputError(f"{path}: audit.driver_sums[{i}]: warehouse "
                                 f"{entry['warehouse']} is not in the readings")
            sums.append(entry)
    lines = [f"System audit of {after_db}, {len(after)} warehouses, {len(result_paths)} "
             f"driver results", "Check\tDatabase\tDrivers\tUnknown outcome\tVerdict"]
    worst = "holds"
    for key, name in AUDIT_FIGURES:
        database = sum(after[w][key] - before[w][key] for w in after)
        drivers = sum(e["committed"][key] for e in sums)
        up = sum(e["unknown_up"][key] for e in sums)
        down = sum(e["unknown_down"][key] for e in sums)
        verdict = audit_verdict(database, drivers, up, down)
        if ["holds", "uncertain", "mismatch"].index(verdict) > ["holds", "uncertain", "mismatch"].index(worst):
            worst = verdict
        unknown = audit_figure(key, up) + (f"/-{audit_figure(key, down)}" if down else "")
        lines.append(f"{name}\t{audit_figure(key, database)}\t{audit_figure(key, drivers)}\t"
                     f"{unknown}\t{verdict}")
    lines.append(f"System audit verdict: {worst}")
    return lines, worst
