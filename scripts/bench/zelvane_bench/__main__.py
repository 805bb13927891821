"""Runs the benchmark's command line (python3 -m zelvane_bench, from scripts/bench)."""
import sys

from .cli import main

sys.exit(main())
