"""The fine response-time histogram of a result, merged and read by the
driver's own percentile rule.
"""
import math

from .documents import PERCENTILES


class Histogram:
    """The fine response-time histogram of a result: buckets [first, last, count] in us.

    Percentile: the midpoint of the bucket that holds the value of rank
    ceil(p * count) (at least 1), kept within min and max; the first and the
    last rank are min and max. The driver computes them the same way.
    """

    def __init__(self, data=None):
        self.buckets = {}  # (first, last) -> count
        self.count = self.sum = self.max = 0
        self.min = None
        if data:
            for first, last, count in data["buckets"]:
                self.buckets[(first, last)] = self.buckets.get((first, last), 0) + count
            self.count, self.sum, self.max = data["count"], data["sum"], data["max"]
            self.min = data["min"] if data["count"] else None

    def merge(self, other):
        for key, count in other.buckets.items():
            self.buckets[key] = self.buckets.get(key, 0) + count
        self.count += other.count
        self.sum += other.sum
        self.max = max(self.max, other.max)
        if other.min is not None:
            self.min = other.min if self.min is None else min(self.min, other.min)

    def mean(self):
        return self.sum / self.count if self.count else 0.0

    def percentile(self, fraction):
        if self.count == 0:
            return 0.0
        rank = min(self.count, max(1, math.ceil(fraction * self.count)))
        if rank == 1:
            return float(self.min)
        if rank == self.count:
            return float(self.max)
        seen = 0
        for (first, last) in sorted(self.buckets):
            seen += self.buckets[(first, last)]
            if seen >= rank:
                return min(max((first + last) / 2, self.min), self.max)
        return float(self.max)

    def cumulative(self):
        """(last value of the bucket, share of values up to it) per bucket."""
        seen, points = 0, []
        for (first, last) in sorted(self.buckets):
            seen += self.buckets[(first, last)]
            points.append((last, seen / self.count))
        return points

    def to_json(self):
        out = {"count": self.count, "sum": self.sum, "min": self.min or 0, "mean": self.mean(),
               "max": self.max}
        for key, fraction in PERCENTILES:
            out[key] = self.percentile(fraction)
        out["buckets"] = [[f, l, self.buckets[(f, l)]] for (f, l) in sorted(self.buckets)
                          if self.buckets[(f, l)] > 0]
        return out
