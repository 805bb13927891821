"""Tests of what the benchmark runs for a selection (kinds.plan) and of the tables it renders
from a results file (tables.py)."""

import unittest

from zelvane_bench import kinds, tables


ROLLBACK_ONLY = ("zelvane-norollback", "zelvane-store-norollback", "zelvane-fail")
ROLLBACK_ROWS = ("zelvane-norollback", "zelvane", "zelvane-store-norollback", "zelvane-store",
                 "zelvane-fail")


class PlanTest(unittest.TestCase):
    def groups(self, words):
        return {group: runs for group, runs in kinds.plan(words)}

    def test_selections(self):
        for words, expected in (
            (["copy"], {"main": [("main", "copy")]}),
            (["wine", "zelvane-un"], {"main": [("main", "wine"), ("main", "wine-window"),
                                               ("main", "zelvane-un")]}),
            (["dialog"], {"main": [("small", "dialog"), ("main", "dialog")]}),
            # Rounds that bring their own floors leave out main rounds of floors alone.
            (["wine", "real"], {"real": [("real", k) for k in ("wine", "wine-window", "copy", "nsis",
                                                               "nsis-zlib", "nsis-lzma", "zelvane",
                                                               "zelvane-store")],
                                "small": [("small", "copy"), ("small", "nsis"), ("small", "zelvane")]}),
            (["scale"], {p: [(p, "wine"), (p, "wine-window"), (p, "copy"), (p, "zelvane")]
                         for p in ("big", "many")}),
            (["scale", "nsis"], {"main": [("main", "nsis")],
                                 **{p: [(p, "wine"), (p, "wine-window"), (p, "nsis")]
                                    for p in ("big", "many")}}),
            (["sizes"], {}),
            # The journal's rows run with their floors; the install they share runs once.
            (["rollback"], {"main": [("main", k) for k in ("wine", "wine-window", *ROLLBACK_ROWS)]}),
            (["zelvane", "rollback"],
             {"main": [("main", k) for k in ("wine", "wine-window", "zelvane", "zelvane-norollback",
                                             "zelvane-store-norollback", "zelvane-store",
                                             "zelvane-fail")]}),
        ):
            with self.subTest(words=words):
                self.assertEqual(self.groups(words), expected)

    def test_default_runs_every_kind_but_scale_and_rollback(self):
        runs = {k for _, group in kinds.plan(kinds.DEFAULT_WORDS) for _, k in group}
        self.assertEqual(runs, set(kinds.KINDS) - set(ROLLBACK_ONLY))
        self.assertNotIn("big", self.groups(kinds.DEFAULT_WORDS))

    def test_every_kind_in_a_suite_is_declared(self):
        for suite in kinds.SUITES:
            for product, kind in suite.rows:
                with self.subTest(suite=suite.name, kind=kind):
                    self.assertIn(kind, kinds.KINDS)
                    self.assertIn(product, kinds.PRODUCTS)


def results_with(runs, **more):
    base = {"format": 1, "date": "2026-12-14T23:00:00Z", "commit": "abc1234",
            "machine": {"nproc": 2, "cpu": "Test CPU", "memory_mib": 8192, "wine": "wine-8.0"},
            "command": "scripts/benchmark.sh --rounds 3", "options": {"rounds": 3},
            "products": {"main": {"label": "2,000 files, 200 MiB", "files": 2000, "bytes": 200 << 20}},
            "runs": runs, "installers": {}, "sizes": {}}
    base.update(more)
    return base


def run(product, kind, seconds, pss_mib, verdict="ok"):
    return {"product": product, "kind": kind, "seconds": seconds,
            "peak_pss_kib": int(pss_mib * 1024), "verdict": verdict}


class RenderTest(unittest.TestCase):
    def setUp(self):
        self.runs = []
        for r in range(3):
            self.runs += [run("main", "wine", 2.0 + r * 0.1, 60), run("main", "wine-window", 3.0 + r * 0.1, 80),
                          run("main", "copy", 5.0 + r * 0.1, 65), run("main", "zelvane", 4.5 + r * 0.1, 96)]
        self.runs.append(run("main", "zelvane", 50.0, 200, verdict="incomplete"))

    def test_install_table_rows(self):
        text = tables.render(results_with(self.runs))
        lines = text.splitlines()
        copy = next(l for l in lines if l.startswith("| plain copy"))
        setup = next(l for l in lines if l.startswith("| Zelvane, default level"))
        # Net 5.1 - 2.1 = 3.00 s; the setup's 4.6 - 3.1 = 1.50 s, half the copy's.
        self.assertEqual(copy.split(" | ")[1:2] + copy.split(" | ")[3:4], ["3.00", "1.00"])
        self.assertEqual(setup.split(" | ")[1:2] + setup.split(" | ")[3:4], ["1.50", "0.50"])
        self.assertIn("+5.0 MiB", copy)
        self.assertIn("+16.0 MiB", setup)
        self.assertIn("| 3/4 |", setup)
        self.assertIn("`main:zelvane` incomplete ×1", text)
        self.assertNotIn("Uninstall", text)

    def test_header_names_the_run(self):
        for i, r in enumerate(self.runs):
            r["load"] = [0.5, 2.0, 9.0][i % 3]
        first = tables.render(results_with(self.runs)).splitlines()[0]
        for part in ("`scripts/benchmark.sh --rounds 3`", "2026-12-14 23:00:00 UTC",
                     "commit `abc1234`", "2 cores (Test CPU)", "8.0 GiB", "wine-8.0",
                     "load average 2.0 at the runs' start"):
            with self.subTest(part=part):
                self.assertIn(part, first)

    def test_sizes_table(self):
        text = tables.render(results_with([], sizes={"setup-x86_64": 3 << 19, "nsis-empty": None}))
        self.assertIn("| setup.exe x86_64, as built | 1.50 | 1,572,864 |", text)
        self.assertNotIn("empty product", text)

    def test_rollback_tables_only_when_selected(self):
        runs = [run("main", "wine-window", 3.0, 80)]
        for r in range(3):
            runs += [run("main", "zelvane-norollback", 4.0 + r * 0.1, 90),
                     run("main", "zelvane", 4.1 + r * 0.1, 96),
                     run("main", "zelvane-fail", 5.0 + r * 0.1, 96)]
        text = tables.render(results_with(runs, options={"rounds": 3, "only": ["rollback"]}))
        self.assertIn("The undo journal's cost, default level", text)
        self.assertIn("× journal off", text)
        self.assertIn("Undoing a run that failed at its last action", text)
        self.assertNotIn("Install of the random payload", text)
        journal = tables.derive(results_with(runs, options={"rounds": 3, "only": ["rollback"]}))
        # Net 1.2 s with the journal against 1.1 s without; the failed run 2.1 s.
        self.assertAlmostEqual(journal["journal"]["main:zelvane"]["ratio"], 1.2 / 1.1)
        self.assertAlmostEqual(journal["undo"]["main:zelvane-fail"]["ratio"], 2.1 / 1.2)
        default = tables.render(results_with(self.runs, options={"rounds": 3,
                                                                 "only": list(kinds.DEFAULT_WORDS)}))
        self.assertIn("Install of the random payload", default)
        self.assertNotIn("journal", default)
        self.assertNotIn("Undoing", default)

    def test_derived_figures_match_the_tables(self):
        figures = tables.derive(results_with(self.runs))
        self.assertAlmostEqual(figures["install"]["main:zelvane"]["ratio"], 0.5)
        self.assertAlmostEqual(figures["floors"]["main"]["wine-window"]["seconds"], 3.1)


if __name__ == "__main__":
    unittest.main()
