"""The benchmark's figures, computed from the measured rounds: medians, times net of Wine's
fixed cost for the program's kind, ratios to the plain copy or rmdir, peak PSS over the
floor, and a bootstrap spread of the net times and ratios. Pure functions of the rounds, so
that a results file renders the same tables whenever it is read."""

import random
import statistics

# Each floor is the run of a program that does nothing, of one kind: a console program
# (cmd /c exit 0) or a window program (one window, then exit).
CONSOLE_FLOOR = "wine"
WINDOW_FLOOR = "wine-window"
FLOORS = (CONSOLE_FLOOR, WINDOW_FLOOR)

# The spread is the 5th to 95th percentile of the figure over resampled rounds.
BOOTSTRAP_DRAWS = 2000
SPREAD_PERCENTILES = (5, 95)


def median(values):
    """The median, or None for no values."""
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def difference(value, floor):
    """value - floor, or None when either is missing."""
    if value is None or floor is None:
        return None
    return value - floor


def ratio(value, base):
    """value / base, or None when either is missing or the base is not above zero."""
    if value is None or base is None or base <= 0:
        return None
    return value / base


def percentile(sorted_values, p):
    """The p-th percentile (0..100) of sorted values, interpolated between neighbours."""
    if not sorted_values:
        return None
    k = (len(sorted_values) - 1) * p / 100
    lo = int(k)
    hi = min(lo + 1, len(sorted_values) - 1)
    return sorted_values[lo] + (sorted_values[hi] - sorted_values[lo]) * (k - lo)


def bootstrap(samples, figure, draws=BOOTSTRAP_DRAWS, seed=1):
    """The spread of figure(*medians) over draws, each taking the median of every sample list
    resampled with replacement; (low, high) at SPREAD_PERCENTILES, or None when a list is
    empty or the figure is undefined in every draw. The seed makes it repeatable."""
    if not samples or any(not s for s in samples):
        return None
    rng = random.Random(seed)
    values = []
    for _ in range(draws):
        medians = [statistics.median(rng.choices(s, k=len(s))) for s in samples]
        v = figure(*medians)
        if v is not None:
            values.append(v)
    if not values:
        return None
    values.sort()
    return tuple(percentile(values, p) for p in SPREAD_PERCENTILES)


class Figures:
    """The figures of one results file's runs. Keys are (product, kind); only counted runs
    (verdict ok) enter. window_kinds names the kinds whose floor is the window program."""

    def __init__(self, runs, window_kinds):
        self.window_kinds = set(window_kinds) | {WINDOW_FLOOR}
        self.counted = {}
        self.tried = {}
        self.failures = {}
        for run in runs:
            key = (run["product"], run["kind"])
            self.tried[key] = self.tried.get(key, 0) + 1
            if run.get("verdict") == "ok":
                self.counted.setdefault(key, []).append(run)
            else:
                reasons = self.failures.setdefault(key, {})
                reasons[run.get("verdict")] = reasons.get(run.get("verdict"), 0) + 1

    def values(self, key, field):
        return [r[field] for r in self.counted.get(key, []) if r.get(field) is not None]

    def median(self, key, field):
        return median(self.values(key, field))

    def floor_kind(self, kind):
        return WINDOW_FLOOR if kind in self.window_kinds else CONSOLE_FLOOR

    def floor_product(self, product):
        """Whose floor runs a product's runs are taken against: its own, else those of the
        realistic product (the small product's rounds follow its rounds at once), else the
        main payload's."""
        for p in (product, "real", "main"):
            if all(self.counted.get((p, f)) for f in FLOORS):
                return p
        return product

    def floor_key(self, product, kind):
        return (self.floor_product(product), self.floor_kind(kind))

    def _net(self, key, field, scale=1.0):
        """Samples of the run and of its floor, and the net of their medians."""
        own = self.values(key, field)
        floor = self.values(self.floor_key(*key), field)
        net = difference(median(own), median(floor))
        return own, floor, (None if net is None else net * scale)

    def net_seconds(self, key):
        return self._net(key, "seconds")[2]

    def in_wine_seconds(self, key):
        """The time taken inside Wine (run-probe), net of the floor's, in seconds."""
        return self._net(key, "in_wine_ms", 1 / 1000)[2]

    def pss_over_floor_mib(self, key):
        return self._net(key, "peak_pss_kib", 1 / 1024)[2]

    def net_spread(self, key):
        own, floor, _ = self._net(key, "seconds")
        return bootstrap([own, floor], lambda a, b: a - b)

    def ratio(self, key, base_key, field="seconds"):
        return ratio(self._net(key, field)[2], self._net(base_key, field)[2])

    def ratio_spread(self, key, base_key, field="seconds"):
        if key == base_key:
            return None  # one by definition
        own, floor, _ = self._net(key, field)
        base, base_floor, _ = self._net(base_key, field)
        if self.floor_key(*key) == self.floor_key(*base_key):
            # One floor: the same draw of it goes into both nets.
            return bootstrap([own, base, floor], lambda a, b, f: ratio(a - f, b - f))
        return bootstrap([own, floor, base, base_floor],
                         lambda a, f, b, bf: ratio(a - f, b - bf))
