#!/usr/bin/env bash
# The whole test suite from nothing: installs what is missing, builds both targets and runs
# every test of the x86_64 build under 64-bit Wine. Extra arguments go to ctest.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
cd "$root/build/x86_64"
ctest --output-on-failure -j "${ZELVANE_TEST_JOBS:-2}" "$@"
