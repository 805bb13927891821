"""Tests of the benchmark's figures (scripts/bench/zelvane_bench/stats.py): medians, net
times against the floor of the program's kind, ratios, memory over the floor, and the
bootstrap spread."""

import unittest

from zelvane_bench import stats


def run(product, kind, seconds, pss_kib=0, verdict="ok", **more):
    return dict(product=product, kind=kind, seconds=seconds, peak_pss_kib=pss_kib,
                verdict=verdict, **more)


class PlainFiguresTest(unittest.TestCase):
    def test_median(self):
        for values, expected in (([3.0], 3.0), ([5.0, 1.0, 3.0], 3.0), ([4.0, 1.0, 2.0, 3.0], 2.5),
                                 ([], None), ([None, 2.0], 2.0)):
            with self.subTest(values=values):
                self.assertEqual(stats.median(values), expected)

    def test_difference_and_ratio(self):
        for a, b, diff, quotient in ((3.0, 1.0, 2.0, 3.0), (1.0, 4.0, -3.0, 0.25),
                                     (None, 1.0, None, None), (2.0, None, None, None),
                                     (2.0, 0.0, 2.0, None), (2.0, -1.0, 3.0, None)):
            with self.subTest(a=a, b=b):
                self.assertEqual(stats.difference(a, b), diff)
                self.assertEqual(stats.ratio(a, b), quotient)

    def test_percentile_interpolates(self):
        values = [0.0, 10.0, 20.0, 30.0, 40.0]
        for p, expected in ((0, 0.0), (50, 20.0), (100, 40.0), (5, 2.0), (95, 38.0)):
            with self.subTest(p=p):
                self.assertAlmostEqual(stats.percentile(values, p), expected)
        self.assertIsNone(stats.percentile([], 50))


class BootstrapTest(unittest.TestCase):
    def test_constant_samples_have_no_spread(self):
        self.assertEqual(stats.bootstrap([[2.0, 2.0, 2.0], [0.5, 0.5]], lambda a, b: a - b),
                         (1.5, 1.5))

    def test_spread_lies_within_the_samples_and_holds_the_median(self):
        samples = [1.0, 1.1, 1.3, 2.0, 5.0]
        low, high = stats.bootstrap([samples], lambda a: a)
        self.assertLessEqual(min(samples), low)
        self.assertLess(low, stats.median(samples))
        self.assertLess(stats.median(samples), high)
        self.assertLessEqual(high, max(samples))

    def test_wider_samples_spread_wider(self):
        narrow = stats.bootstrap([[1.0, 1.1, 1.2, 1.3, 1.4]], lambda a: a)
        wide = stats.bootstrap([[1.0, 2.0, 3.0, 4.0, 5.0]], lambda a: a)
        self.assertGreater(wide[1] - wide[0], narrow[1] - narrow[0])

    def test_repeatable(self):
        samples = [[1.0, 1.7, 2.2, 3.1], [0.2, 0.4, 0.3]]
        figure = lambda a, b: a / b
        self.assertEqual(stats.bootstrap(samples, figure), stats.bootstrap(samples, figure))

    def test_no_spread_without_samples_or_figure(self):
        self.assertIsNone(stats.bootstrap([[1.0], []], lambda a, b: a - b))
        self.assertIsNone(stats.bootstrap([], lambda: 1.0))
        self.assertIsNone(stats.bootstrap([[1.0, 2.0]], lambda a: None))


class FiguresTest(unittest.TestCase):
    def setUp(self):
        self.runs = [
            run("main", "wine", 2.0, 60 * 1024), run("main", "wine", 2.2, 62 * 1024),
            run("main", "wine", 2.1, 61 * 1024),
            run("main", "wine-window", 3.0, 80 * 1024), run("main", "wine-window", 3.4, 82 * 1024),
            run("main", "wine-window", 3.2, 81 * 1024),
            run("main", "copy", 5.1, 66 * 1024), run("main", "copy", 5.0, 67 * 1024),
            run("main", "copy", 4.9, 65 * 1024),
            run("main", "setup", 4.7, 97 * 1024), run("main", "setup", 4.6, 98 * 1024),
            run("main", "setup", 99.0, 500 * 1024, verdict="incomplete"),
            run("main", "setup", 4.8, 96 * 1024),
        ]
        self.fig = stats.Figures(self.runs, window_kinds=["setup"])

    def test_only_counted_runs_enter(self):
        self.assertEqual(self.fig.tried[("main", "setup")], 4)
        self.assertEqual(len(self.fig.counted[("main", "setup")]), 3)
        self.assertEqual(self.fig.failures[("main", "setup")], {"incomplete": 1})
        self.assertAlmostEqual(self.fig.median(("main", "setup"), "seconds"), 4.7)

    def test_net_is_against_the_floor_of_the_programs_kind(self):
        # A console program against cmd's floor, a window program against the window one's.
        for kind, expected in (("copy", 5.0 - 2.1), ("setup", 4.7 - 3.2)):
            with self.subTest(kind=kind):
                self.assertAlmostEqual(self.fig.net_seconds(("main", kind)), expected)

    def test_ratio_of_net_times(self):
        self.assertAlmostEqual(self.fig.ratio(("main", "setup"), ("main", "copy")), 1.5 / 2.9)
        self.assertAlmostEqual(self.fig.ratio(("main", "copy"), ("main", "copy")), 1.0)

    def test_ratio_spread_holds_the_ratio(self):
        low, high = self.fig.ratio_spread(("main", "setup"), ("main", "copy"))
        self.assertLessEqual(low, 1.5 / 2.9)
        self.assertGreaterEqual(high, 1.5 / 2.9)
        self.assertGreater(high, low)

    def test_pss_over_the_floor_in_mib(self):
        self.assertAlmostEqual(self.fig.pss_over_floor_mib(("main", "copy")), 66 - 61)
        self.assertAlmostEqual(self.fig.pss_over_floor_mib(("main", "setup")), 97 - 81)

    def test_floors_of_another_product(self):
        runs = self.runs + [
            run("real", "wine", 3.0), run("real", "wine-window", 4.0),
            run("real", "copy", 3.5, in_wine_ms=600.0), run("small", "copy", 3.3, in_wine_ms=250.0),
            run("big", "copy", 9.0),
        ]
        runs[-5]["in_wine_ms"] = 100.0
        fig = stats.Figures(runs, window_kinds=["setup"])
        # Own floors first, then the realistic product's (run just before), then main's.
        for product, floors in (("main", "main"), ("real", "real"), ("small", "real"),
                                ("big", "real")):
            with self.subTest(product=product):
                self.assertEqual(fig.floor_product(product), floors)
        self.assertAlmostEqual(fig.net_seconds(("small", "copy")), 0.3)
        self.assertAlmostEqual(fig.in_wine_seconds(("small", "copy")), 0.15)
        self.assertAlmostEqual(fig.ratio(("small", "copy"), ("real", "copy"), "in_wine_ms"),
                               150 / 500)

    def test_a_floor_without_counted_runs_is_not_used(self):
        runs = self.runs + [run("big", "wine", 3.0, verdict="timed-out"), run("big", "wine-window", 4.0),
                            run("big", "copy", 9.0)]
        fig = stats.Figures(runs, window_kinds=[])
        self.assertEqual(fig.floor_product("big"), "main")
        self.assertAlmostEqual(fig.net_seconds(("big", "copy")), 9.0 - 2.1)

    def test_no_net_time_without_a_floor(self):
        fig = stats.Figures([run("main", "copy", 5.0)], window_kinds=[])
        self.assertIsNone(fig.net_seconds(("main", "copy")))
        self.assertIsNone(fig.ratio(("main", "copy"), ("main", "copy")))
        self.assertIsNone(fig.net_spread(("main", "copy")))


if __name__ == "__main__":
    unittest.main()
