#!/usr/bin/env bash
# Benchmark entry point: a Zelvane setup under Wine beside a plain copy and NSIS installers of
# the same files (install, uninstall, the dialog's start, sizes, a realistic compressed
# product, and with --scale larger ones). The harness is the Python program in
# scripts/bench/zelvane_bench; `--help` lists its options, docs/benchmark.md its method.
#   scripts/benchmark.sh [options]                 measures, writes a results file
#   scripts/benchmark.sh render FILE [--into DOC]  renders a results file's tables
set -euo pipefail
bench=$(cd "$(dirname "${BASH_SOURCE[0]}")/bench" && pwd)
command -v python3 >/dev/null || { echo "benchmark: python3 is missing: run scripts/setup.sh" >&2; exit 2; }
export PYTHONPATH="$bench${PYTHONPATH:+:$PYTHONPATH}"
# No compiled files beside the sources in the work tree.
export PYTHONDONTWRITEBYTECODE=1
exec python3 -m zelvane_bench "$@"
