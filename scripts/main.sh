#!/usr/bin/env bash
# The main job: set up, build both targets, and show the x86_64 build working under Wine.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
source "$root/scripts/wine-env.sh"
zelvane_wine_init "$root/build/main-prefix"
echo "[main] the command-line reader of the x86_64 build, under Wine:"
zelvane_wine "$root/build/x86_64/tests/command_line_tests.exe" --gtest_brief=1
