"""The benchmark harness: a Zelvane setup under Wine beside a plain copy and NSIS installers
of the same files. kinds.py declares every kind of run, harness.py prepares and runs them,
measure.py times them and samples their memory, stats.py computes the figures, results.py
keeps them in a results file and tables.py renders its Markdown tables."""
