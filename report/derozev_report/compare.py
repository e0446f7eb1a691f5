"""Two runs side by side (compare), and the noise verdict that compare, sweep and
experiment share: the exact rank interval of a ratio and the line it rules.
"""
import math
import os

from .charts import COLOURS, E, fmt, mqth_chart, ms, percentile_chart
from .documents import TYPE_NAMES
from .merge import repeated_runs
from .pages import engine_pairs, machine_pairs, page_html, plural, settings_pairs, table


# ---------------------------------------------------------------------------
# Comparison


def comparison_rows(a, b):
    """(figure, base, other, ratio other/base) for the figures worth comparing."""
    rows = []

    def add(label, x, y, digits=2):
        ratio = y / x if x else None
        rows.append((label, fmt(x, digits), fmt(y, digits), f"{ratio:.3f}" if ratio is not None else "-"))

    add("tpmC", a["measurement"]["tpmc"], b["measurement"]["tpmc"])
    add("New-Orders measured", a["measurement"]["new_orders"], b["measurement"]["new_orders"], 0)
    add("transactions", a["measurement"]["transactions"], b["measurement"]["transactions"], 0)
    for t in range(5):
        ha, hb = a["types"][t]["response_us"], b["types"][t]["response_us"]
        for key in ("p50", "p90", "p99", "p99_9", "max"):
            add(f"{TYPE_NAMES[t]} {key.replace('_', '.')} ms", ms(ha[key]), ms(hb[key]), 3)
        add(f"{TYPE_NAMES[t]} failed", a["types"][t]["failed"], b["types"][t]["failed"], 0)
    return rows


def fact_differences(a, b):
    # The engine's setup first: it is what a comparison of configurations varies.
    pairs_a = dict(engine_pairs(a) + settings_pairs(a) + machine_pairs(a))
    pairs_b = dict(engine_pairs(b) + settings_pairs(b) + machine_pairs(b))
    # A setting that only one side's firebird.conf names is "(not set)" on the other.
    keys = list(pairs_a) + [k for k in pairs_b if k not in pairs_a]
    absent = lambda k: "(not set)" if k.startswith("firebird.conf: ") else ""
    return [(k, pairs_a.get(k, absent(k)), pairs_b.get(k, absent(k))) for k in keys
            if str(pairs_a.get(k)) != str(pairs_b.get(k)) and k not in ("command line", "run id")]


def compare_page(a, b, names):
    title = f"{os.path.basename(names[1])} against {os.path.basename(names[0])}"
    body = [f"<h1>{E(title)}</h1>",
            f'<p class="sub">base: {E(names[0])} ({E(a["started_at"])}) · other: {E(names[1])} '
            f'({E(b["started_at"])}) · ratio = other / base</p>']
    body += table(["figure", "base", "other", "ratio"], comparison_rows(a, b), numeric=(1, 2, 3))
    body += mqth_chart([("base", a, COLOURS[0]), ("other", b, COLOURS[1])])
    body += percentile_chart([("base", a, COLOURS[0]), ("other", b, COLOURS[1])])
    body.append("<h2>Settings and facts that differ</h2>")
    diffs = fact_differences(a, b)
    body += table(["setting", "base", "other"], diffs) if diffs else ["<p>None.</p>"]
    return page_html(title, body)


def median(values):
    s = sorted(values)
    n = len(s)
    if n == 0:
        return None
    return s[n // 2] if n % 2 else (s[n // 2 - 1] + s[n // 2]) / 2


def spread_of(values):
    """Median, minimum, maximum and (maximum - minimum) / median in percent; None when empty."""
    if not values:
        return None
    mid = median(values)
    return {"median": mid, "min": min(values), "max": max(values),
            "spread_percent": (max(values) - min(values)) / mid * 100 if mid else 0.0}


# ---------------------------------------------------------------------------
# Verdicts that know their noise: the ratio of two configurations' medians
# with a confidence interval, for compare, the experiment and the sweep's
# best count. One rule for all of them: noise_verdict.

# The interval: exact, by ranks (the Mann-Whitney test turned into an
# interval). Every figure of one side is divided by every figure of the
# other, n * m ratios, sorted; the interval runs from the k-th to the
# (n * m + 1 - k)-th, k the largest count for which the exact distribution of
# the rank sum, every ordering of the n + m figures alike, puts at most 2.5 %
# below it. It holds the true ratio at least 95 % of the time whatever the
# distribution of the noise, as long as a configuration scales the figures
# by a factor; it needs no seed and no normality. Too few figures on a side
# (3 and 3 give at best 90 %) give no interval at all.
INTERVAL_METHOD = ("exact rank interval (Mann-Whitney inverted) over every ratio of a figure of "
                   "one side to one of the other, at least the stated coverage; the point is the "
                   "ratio of medians")
# The difference a user wants resolved, for the "about N trials" estimate.
RESOLVE_PERCENT = 3.0
# Two single runs: the measured points of each cut into this many batches of
# consecutive points, each batch's mean MQTh one figure (batch means), when
# every batch gets at least BATCH_POINTS points.
BATCHES = 5
BATCH_POINTS = 2


def rank_sum_tail(n, m):
    """ways[u]: the orderings of n + m figures whose Mann-Whitney U is u, and their number."""
    # ways(n, m, u) = ways(n - 1, m, u - m) + ways(n, m - 1, u): the largest figure is one
    # of the first side (above all m of the other) or not.
    table = {}

    def ways(a, b):
        if (a, b) not in table:
            if a == 0 or b == 0:
                table[(a, b)] = [1]
            else:
                x, y = ways(a - 1, b), ways(a, b - 1)
                row = [0] * (a * b + 1)
                for u, w in enumerate(x):
                    row[u + b] += w
                for u, w in enumerate(y):
                    row[u] += w
                table[(a, b)] = row
        return table[(a, b)]

    row = ways(n, m)
    return row, sum(row)


def rank_interval_k(n, m, confidence=95.0):
    """The k of the rank interval at confidence percent, 0 when n and m figures cannot
    give one."""
    row, total = rank_sum_tail(n, m)
    k, below = 0, 0
    while k < len(row) and (below + row[k]) / total <= (100 - confidence) / 200:
        below += row[k]
        k += 1
    return k


def ratio_interval(base, other, confidence=95.0):
    """(ratio of medians other / base, low, high) of the rank interval at confidence
    percent; None when the figures are too few for one or not all above 0."""
    if not base or not other or min(base) <= 0 or min(other) <= 0:
        return None
    k = rank_interval_k(len(base), len(other), confidence)
    if k == 0:
        return None
    ratios = sorted(o / b for b in base for o in other)
    return median(other) / median(base), ratios[k - 1], ratios[len(ratios) - k]


def fewest_figures(confidence=95.0):
    """The fewest figures on each side that can give a rank interval at confidence percent."""
    n = 1
    while rank_interval_k(n, n, confidence) == 0:
        n += 1
    return n


def signed(percent):
    return f"{percent:+.1f}" if percent else "0.0"


def noise_verdict(base_name, base, other_name, other, unit="trial", confidence=95.0):
    """The verdict on other against base (lists of figures, higher is better): the
    medians, the ratio with its interval, whether a difference is shown, the faster
    one and the line to print."""
    verdict = {"base": base_name, "other": other_name, "base_figures": len(base),
               "other_figures": len(other), "base_median": median(base),
               "other_median": median(other), "method": INTERVAL_METHOD, "unit": unit,
               "confidence_percent": confidence}
    found = ratio_interval(base, other, confidence)
    level = f"{confidence:g} %"
    counts = (f"{plural(len(base), unit)} each" if len(base) == len(other) else
              f"{len(base)} and {plural(len(other), unit)}")
    if found is None:
        verdict.update(ratio=None, low=None, high=None, shown=False, faster=None,
                       line=f"cannot tell: {counts}; a {level} interval needs at least "
                            f"{fewest_figures(confidence)} {unit}s on each side, each above 0")
        return verdict
    ratio, low, high = found
    verdict.update(ratio=ratio, low=low, high=high)
    if low > 1 or high < 1:
        faster, slower = (other_name, base_name) if low > 1 else (base_name, other_name)
        # Said of the faster against the slower: the ratio turned over when base is faster.
        r, lo, hi = (ratio, low, high) if low > 1 else (1 / ratio, 1 / high, 1 / low)
        verdict.update(shown=True, faster=faster,
                       line=f"{faster} is {(r - 1) * 100:.1f} % faster than {slower} ({level} "
                            f"interval {(lo - 1) * 100:.1f} to {(hi - 1) * 100:.1f} %, {counts})")
        return verdict
    n = min(len(base), len(other))
    half = (high - low) / 2 * 100
    need = math.ceil(n * (half / RESOLVE_PERCENT) ** 2)
    resolve = (f"about {need} {unit}s each would resolve {RESOLVE_PERCENT:g} %" if need > n else
               f"a difference of {RESOLVE_PERCENT:g} % would have shown at these {unit}s")
    verdict.update(shown=False, faster=None,
                   line=f"no difference shown: the interval {signed((low - 1) * 100)} to "
                        f"{signed((high - 1) * 100)} % holds 0; {resolve}")
    return verdict


def batch_means(doc):
    """The measured points' MQTh as BATCHES means of consecutive points; None when the
    run has fewer than BATCHES * BATCH_POINTS measured points."""
    points = [p["mqth"] for p in doc["points"] if not p["ramp_up"]]
    if len(points) < BATCHES * BATCH_POINTS:
        return None
    size = len(points) // BATCHES
    # The first points left over go to no batch, so that every batch spans as long.
    points = points[len(points) - size * BATCHES:]
    return [sum(points[k * size:(k + 1) * size]) / size for k in range(BATCHES)]


def trust_warned(doc):
    return "trust" in doc and not doc["trust"]["trusted"]


def compare_verdict(a, b, names):
    """Two single runs: the verdict from batch means of their points, or the plain
    statement that they cannot tell."""
    base, other = batch_means(a), batch_means(b)
    if base is None or other is None:
        short = [n for n, d in zip(names, (a, b)) if batch_means(d) is None]
        return {"line": f"single runs cannot tell: {', '.join(short)} "
                        f"{'has' if len(short) == 1 else 'have'} fewer than "
                        f"{BATCHES * BATCH_POINTS} measured points for {BATCHES} batch means; "
                        f"run trials (compare.sh)", "shown": False, "ratio": None}
    verdict = noise_verdict(os.path.basename(names[0]), base, os.path.basename(names[1]), other,
                            unit="batch mean")
    verdict["line"] += (f"; batch means over the measured points, {BATCHES} batches of each run's "
                        f"MQTh, {verdict['method']}")
    return verdict


def same_trials(docs, files, identities):
    """A refusal's text when one file or one run is given twice (repeated_runs), else None."""
    repeated = repeated_runs(docs, files, identities)
    return f"{repeated[0]}: the same trial twice" if repeated else None
