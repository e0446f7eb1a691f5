"""The documents the tool reads: their formats, the kinds of their members
and the one check of a document's shape against them (check), their loading
(load, read_document), and the refusals every command ends in.

The bounds of the kinds come from the kit's schemas (schema/facts.schema.json),
the same the driver's tables are tested against, so the driver, the schemas
and the tool cannot disagree.
"""
import datetime
import json
import math
import os
import re
import sys



FORMAT = "derozev-result"
FORMAT_VERSIONS = (1, 2)
LOAD_FORMAT = "quarfill-result"
LOAD_FORMAT_VERSION = 1
RUN, LOAD = "run", "load"
TYPE_KEYS = ["new_order", "payment", "order_status", "delivery", "stock_level"]
TYPE_NAMES = ["new order", "payment", "order status", "delivery", "stock level"]
SHORT_NAMES = ["NO", "P", "OS", "D", "SL"]
PERCENTILES = [("p50", 0.5), ("p90", 0.9), ("p95", 0.95), ("p99", 0.99), ("p99_9", 0.999)]
# A type without a transaction in the measurement interval has no times to show.
NO_TRANSACTIONS = "no transactions"
# The deck's shares, in percent: 10, 10, 1, 1, 1 of 23 cards.
DECK_SHARES = [1000 / 23, 1000 / 23, 100 / 23, 100 / 23, 100 / 23]


class Refusal(Exception):
    """What the tool refuses, in one line; status is the exit status."""
    status = 1


class InputError(Refusal):
    """An input that cannot be used: unreadable, or a member of the wrong shape."""
    status = 1


class MergeRefused(Refusal):
    """Results that are not slices of one run."""
    status = 3


class SweepRefused(Refusal):
    """Results that are not trials of one sweep."""
    status = 3


class OutputError(Refusal):
    """An output that must not or could not be written."""
    status = 4


# ---------------------------------------------------------------------------
# Input: every member the tool uses is checked for its shape, type and range
# here, before any work, so that a broken or hostile document ends in one
# line naming the file and the member. Members the tool does not know are
# ignored.

def schema_folder():
    """The kit's JSON schemas, two folders above this package's: schema/ beside
    report/ in a checkout, share/firebird-tpcc/schema/ beside
    share/firebird-tpcc/report/ where the kit is installed."""
    folder = os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "..", "schema")
    if os.path.isfile(os.path.join(folder, "facts.schema.json")):
        return os.path.normpath(folder)
    sys.exit("derozev-report: the kit's schemas are not beside the tool "
             "(schema/ or share/firebird-tpcc/schema/)")


def schema_limits():
    """The largest values of the bounded members, as the schemas declare them
    (facts.schema.json's $defs, which every schema refers to), and which the
    driver's own tables are tested against (ConfigTest, LatencyHistogramTest)."""
    with open(os.path.join(schema_folder(), "facts.schema.json"), encoding="utf-8") as f:
        defs = json.load(f)["$defs"]
    limits = {name: defs[name]["maximum"]
              for name in ("warehouseNumber", "terminalCount", "graphSteps", "durationMs")}
    limits["histogramBuckets"] = defs["histogramBuckets"]["maxItems"]
    return limits


# The driver's own bounds, from the schemas.
LIMITS = schema_limits()
MAX_WAREHOUSES = LIMITS["warehouseNumber"]
MAX_TERMINALS = LIMITS["terminalCount"]
MAX_STEPS = LIMITS["graphSteps"]
MAX_MS = LIMITS["durationMs"]
MAX_BUCKETS = LIMITS["histogramBuckets"]
MAX_COUNT = 2 ** 64 - 1
MAX_INPUT_BYTES = 1 << 30
DATE_TIME = re.compile(r"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}Z")
RUN_ID = re.compile(r"[0-9a-f]{32}")


class Int:
    def __init__(self, low=0, high=MAX_COUNT):
        self.low, self.high = low, high


class Num:
    def __init__(self, low=0.0, high=1e300):
        self.low, self.high = low, high


class Str:
    def __init__(self, pattern=None, what=None):
        self.pattern, self.what = pattern, what


class Enum:
    def __init__(self, *values):
        self.values = values


class Arr:
    def __init__(self, item, most=None, least=0):
        self.item, self.most, self.least = item, most, least


class Pair:
    """An array of exactly len(items) members, each of its own kind."""

    def __init__(self, *items):
        self.items = items


BOOL = "boolean"
COUNT = Int()
SECONDS = Num()
TEXT = Str()
WHEN = Str(DATE_TIME, "a UTC time such as 2026-12-22T11:00:00.000Z")


def json_type(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    if value is None:
        return "null"
    return {int: "an integer", float: "a number", str: "a string", list: "an array",
            dict: "an object"}.get(type(value), type(value).__name__)


def check(value, kind, where=""):
    """Raises InputError naming the member (where) when value does not fit kind;
    objects are dicts of member kinds, a name ending in '?' optional."""
    def refuse(text):
        raise InputError(f"{where}: {text}" if where else text)

    if isinstance(kind, dict):
        if not isinstance(value, dict):
            refuse(f"must be an object, not {json_type(value)}")
        for name, member in kind.items():
            optional = name.endswith("?")
            name = name.rstrip("?")
            if name not in value:
                if not optional:
                    refuse(f"member {name} is missing")
                continue
            check(value[name], member, f"{where}.{name}" if where else name)
    elif isinstance(kind, Arr):
        if not isinstance(value, list):
            refuse(f"must be an array, not {json_type(value)}")
        if kind.most is not None and len(value) > kind.most:
            refuse(f"{len(value):,} members, at most {kind.most:,} make sense")
        if len(value) < kind.least:
            refuse(f"{len(value)} members, at least {kind.least} needed")
        for i, item in enumerate(value):
            check(item, kind.item, f"{where}[{i}]")
    elif isinstance(kind, Pair):
        if not isinstance(value, list) or len(value) != len(kind.items):
            refuse(f"must be an array of {len(kind.items)}, not {json_type(value)}"
                   + (f" of {len(value)}" if isinstance(value, list) else ""))
        for i, (item, member) in enumerate(zip(value, kind.items)):
            check(item, member, f"{where}[{i}]")
    elif isinstance(kind, Int):
        if type(value) is not int:
            refuse(f"must be an integer, not {json_type(value)}")
        if not kind.low <= value <= kind.high:
            refuse(f"{value} is outside {kind.low:,} to {kind.high:,}")
    elif isinstance(kind, Num):
        if type(value) not in (int, float):
            refuse(f"must be a number, not {json_type(value)}")
        if not kind.low <= value <= kind.high:
            refuse(f"{value} is outside {kind.low:g} to {kind.high:g}")
    elif isinstance(kind, Str):
        if not isinstance(value, str):
            refuse(f"must be a string, not {json_type(value)}")
        if kind.pattern is not None and not kind.pattern.fullmatch(value):
            refuse(f"{value[:40]!r} is not {kind.what}")
    elif isinstance(kind, Enum):
        if type(value) not in (str, int) or value not in kind.values:
            shown = repr(value) if type(value) in (str, int) else json_type(value)
            refuse(f"must be one of {', '.join(map(str, kind.values))}, not {shown}")
    elif kind == BOOL:
        if not isinstance(value, bool):
            refuse(f"must be true or false, not {json_type(value)}")
    else:
        raise AssertionError(kind)


HISTOGRAM = {"count": COUNT, "sum": COUNT, "min": COUNT, "mean": SECONDS, "max": COUNT,
             "p50": SECONDS, "p90": SECONDS, "p95": SECONDS, "p99": SECONDS, "p99_9": SECONDS,
             "buckets": Arr(Pair(COUNT, COUNT, Int(1)), MAX_BUCKETS)}
TIMES = {"average": SECONDS, "min": SECONDS, "max": SECONDS}
SETTING = {"value": TEXT, "source": TEXT}
ENGINE = {"database": TEXT, "database_file": TEXT, "database_id?": TEXT, "firebird_version": TEXT,
          "engine_version": TEXT, "connection": TEXT, "protocol": TEXT, "page_size": COUNT,
          "page_buffers": COUNT, "forced_writes": BOOL, "database_pages": COUNT,
          "database_bytes": COUNT, "ods": TEXT, "sweep_interval": COUNT, "warehouses": Int(-1),
          "gc_policy": SETTING, "server_mode": SETTING, "config_root?": TEXT,
          "settings?": Arr(TEXT, 10000)}
HAND_OFF = {"same_cpu_us": SECONDS, "same_cpu_round_trips": COUNT, "first_cpu": COUNT,
            "across_cpus_us?": SECONDS, "across_cpus_round_trips?": COUNT,
            "second_cpu?": COUNT, "ratio?": SECONDS, "slow_limit_ratio": SECONDS, "slow": BOOL,
            "probe_ms": SECONDS}
MACHINE = {"host": TEXT, "kernel": TEXT, "cpu": TEXT, "cores": COUNT, "memory_bytes": COUNT,
           "hand_off?": HAND_OFF}
COUNTS = {key: COUNT for key in TYPE_KEYS}
RANGES = Arr(Pair(Int(1, MAX_WAREHOUSES), Int(1, MAX_WAREHOUSES)), MAX_WAREHOUSES)


def run_kind(version, drivers):
    """The members of a derozev result the tool reads; drivers: of a merged one."""
    kind = {
        "command_line": Arr(TEXT),
        "started_at": WHEN,
        "ended_at": WHEN,
        "verdict": {"result": TEXT, "reasons": Arr(TEXT), "exit_status": Int(0, 255)},
        "settings": {"database": TEXT, "warehouses": Int(1, MAX_WAREHOUSES),
                     "start_warehouse": Int(1, MAX_WAREHOUSES),
                     "terminals": Int(0, MAX_TERMINALS * drivers),
                     "run_duration_ms": Int(0, MAX_MS), "ramp_up_ms": Int(0, MAX_MS),
                     "report_interval_ms": Int(1, MAX_MS), "response_steps": Int(0, MAX_STEPS),
                     "response_max_ms": Int(0, MAX_MS), "think_steps": Int(0, MAX_STEPS),
                     "think_max_ms": Int(0, MAX_MS), "extensions": {}},
        "engine": ENGINE,
        "engine_error": TEXT,
        "machine": MACHINE,
        "measurement": {"start_s": SECONDS, "end_s": SECONDS, "tpmc": SECONDS,
                        "new_orders": COUNT, "transactions": COUNT},
        "points": Arr({"index": COUNT, "time_s": SECONDS, "span_ms": Int(0, MAX_MS),
                       "ramp_up": BOOL, "mqth": SECONDS, "counts": COUNTS}),
        "types": Arr({"key": Enum(*TYPE_KEYS), "name": TEXT, "completed": COUNT,
                      "rolled_back": COUNT, "failed": COUNT,
                      "report_s": {"p90": SECONDS, "min": SECONDS, "average": SECONDS,
                                   "max": SECONDS},
                      "response_us": HISTOGRAM, "keying_s": TIMES, "think_s": TIMES}, 5, 5),
        "failures?": {"total": COUNT, "reconnections?": COUNT, "terminals_cancelled_at_end?": COUNT,
                      "groups": Arr({"type": TEXT, "sqlcode": Int(-2 ** 63, 2 ** 63 - 1),
                                     "text": TEXT, "count": COUNT})},
        "audit?": {"passed": BOOL, "checks": Arr({"name": TEXT, "passed": BOOL, "detail": TEXT})},
        "merged_from?": Arr({"file": TEXT, "host": TEXT, "start_warehouse": Int(1, MAX_WAREHOUSES),
                             "terminals": Int(0, MAX_TERMINALS), "tpmc": SECONDS,
                             "command_line": Arr(TEXT), "run_id?": TEXT,
                             "home_warehouses?": RANGES}, least=1),
        "compliance?": {"checks": Arr({"name": TEXT, "value": TEXT, "limit": TEXT,
                                       "verdict": TEXT}),
                        "verdict": TEXT, "reportable": BOOL, "verdict_line": TEXT},
        "deferred_delivery?": {"queued": COUNT, "completed": COUNT, "within_80s": COUNT,
                               "failed": COUNT, "not_completed": COUNT, "line": TEXT},
        "ramp_up?": {"reason": Enum("length", "settled", "limit", "stopped"), "end_s": SECONDS,
                     "points": COUNT, "settled_percent?": Num(0, 100),
                     "variation_percent?": SECONDS},
        "trust?": {"other_cpu_percent": Num(0, 100), "steal_percent": Num(0, 100),
                   "other_cpu_limit_percent": Num(0, 100), "steal_limit_percent": Num(0, 100),
                   "trusted": BOOL, "cpu_ticks": COUNT, "kit_processes": COUNT,
                   "local_server": Enum("none", "found", "not found")},
    }
    if version == 2:
        kind["run_id"] = Str(RUN_ID, "32 hex digits")
        kind["mode"] = Enum("back-to-back", "standard")
        kind["home_warehouses"] = RANGES
        kind["measurement"].update(started_at=WHEN, ended_at=WHEN)
        kind["engine"] = dict(ENGINE, database_id=TEXT)
    return kind


LOAD_KIND = {
    "command_line": Arr(TEXT),
    "started_at": WHEN,
    "ended_at": WHEN,
    "status": {"result": TEXT, "failed_groups": Arr(TEXT), "exit_status": Int(0, 255)},
    "settings": {"database": TEXT, "warehouses": Int(0, MAX_WAREHOUSES),
                 "start_warehouse": Int(0, MAX_WAREHOUSES), "batch_size": COUNT, "scale": TEXT,
                 "groups": Arr(TEXT), "extensions?": {}},
    "seconds": SECONDS,
    "rows": COUNT,
    "rows_per_second": SECONDS,
    "tables": Arr({"name": TEXT, "group": TEXT, "rows": COUNT, "seconds": SECONDS,
                   "rows_per_second": SECONDS}, 64),
    "engine?": ENGINE,
    "engine_error?": TEXT,
    "machine": MACHINE,
}


def checked(doc, kind, path):
    try:
        check(doc, kind)
    except InputError as e:
        raise InputError(f"{path}: {e}")


def unix_seconds(text):
    """Seconds since 1970 of a checked UTC time."""
    when = datetime.datetime.strptime(text, "%Y-%m-%dT%H:%M:%S.%fZ")
    return when.replace(tzinfo=datetime.timezone.utc).timestamp()


def check_run(doc, name):
    """The members' relations that their kinds cannot say."""
    def refuse(where, text):
        raise InputError(f"{name}: {where}: {text}")

    for member in ("started_at", "ended_at"):
        try:
            unix_seconds(doc[member])
        except ValueError:
            refuse(member, f"{doc[member]!r} is no time")
    for key, value in doc["settings"]["extensions"].items():
        if not isinstance(value, str):
            refuse(f"settings.extensions.{key}", f"must be a string, not {json_type(value)}")
    s, m = doc["settings"], doc["measurement"]
    if s["start_warehouse"] > s["warehouses"]:
        refuse("settings.start_warehouse", f"{s['start_warehouse']} is above settings.warehouses "
                                           f"{s['warehouses']}")
    if m["start_s"] > m["end_s"]:
        refuse("measurement.start_s", "the measurement interval ends before it starts")
    for t, x in enumerate(doc["types"]):
        where = f"types[{t}]"
        if x["key"] != TYPE_KEYS[t]:
            refuse(f"{where}.key", f"{x['key']!r} where {TYPE_KEYS[t]!r} belongs")
        h = x["response_us"]
        last = -1
        for i, (first, end, _) in enumerate(h["buckets"]):
            if first > end or first <= last:
                refuse(f"{where}.response_us.buckets[{i}]", "buckets must be ascending and apart")
            last = end
        if sum(c for _, _, c in h["buckets"]) != h["count"]:
            refuse(f"{where}.response_us.count", "the buckets do not add up to it")
        if h["count"] and h["min"] > h["max"]:
            refuse(f"{where}.response_us.min", "above max")
    if doc["format_version"] == 2:
        previous = 0
        for i, (first, last) in enumerate(doc["home_warehouses"]):
            if first > last or first <= previous or last > s["warehouses"]:
                refuse(f"home_warehouses[{i}]", "ranges must be ascending, apart and within "
                                                "1 to settings.warehouses")
            previous = last
        for member in ("started_at", "ended_at"):
            try:
                unix_seconds(m[member])
            except ValueError:
                refuse(f"measurement.{member}", f"{m[member]!r} is no time")


def refuse_constant(text):
    raise ValueError(f"{text} is not a number JSON knows")


def finite_float(text):
    value = float(text)
    if not math.isfinite(value):
        raise ValueError(f"{text[:20]} is out of range")
    return value


def read_document(path):
    try:
        with open(path, "rb") as f:
            size = os.fstat(f.fileno()).st_size
            if size > MAX_INPUT_BYTES:
                raise InputError(f"{path}: {size:,} bytes, more than a result can be")
            data = f.read(MAX_INPUT_BYTES + 1)
        return json.loads(data.decode("utf-8"), parse_constant=refuse_constant,
                          parse_float=finite_float)
    except InputError:
        raise
    except RecursionError:
        raise InputError(f"{path}: nested too deeply")
    except (OSError, ValueError) as e:  # UnicodeDecodeError and JSONDecodeError are ValueErrors
        raise InputError(f"{path}: {e}")


def load(path):
    """(kind, document): kind RUN or LOAD; every member used checked."""
    doc = read_document(path)
    form = doc.get("format") if isinstance(doc, dict) else None
    if form == LOAD_FORMAT:
        version = doc.get("format_version")
        if type(version) is not int or version != LOAD_FORMAT_VERSION:
            raise InputError(f"{path}: format_version: {json.dumps(version)[:20]}, this tool "
                             f"reads the integer {LOAD_FORMAT_VERSION}")
        checked(doc, LOAD_KIND, path)
        return LOAD, doc
    if form != FORMAT:
        raise InputError(f"{path}: not a {FORMAT} document")
    version = doc.get("format_version")
    if type(version) is not int or version not in FORMAT_VERSIONS:
        raise InputError(f"{path}: format_version: {json.dumps(version)[:20]}, this tool reads "
                         f"the integers {' and '.join(map(str, FORMAT_VERSIONS))}")
    drivers = len(doc["merged_from"]) if isinstance(doc.get("merged_from"), list) else 1
    checked(doc, run_kind(version, max(1, drivers)), path)
    check_run(doc, path)
    return RUN, doc


class ExperimentRefused(Refusal):
    """Results that are not trials of one experiment."""
    status = 3


class Usage(Refusal):
    """Arguments that do not make an experiment."""
    status = 2
