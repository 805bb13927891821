#!/usr/bin/env bash
# The whole test suite from nothing: installs what is missing, builds both targets and runs
# every test of the x86_64 build under 64-bit Wine (the i686 product too, as a WoW64 process,
# where the machine runs 32-bit programs), then the build machine's own tests of the native
# builder (which compare it with the Windows builder under Wine). Extra arguments go to the
# Windows builds' ctest.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
status=0
(cd "$root/build/x86_64" && ctest --output-on-failure -j "${ZELVANE_TEST_JOBS:-2}" "$@") || status=$?
cmake -S "$root" -B "$root/build/native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build/native" -j "${ZELVANE_JOBS:-$(nproc)}"
ctest --test-dir "$root/build/native" --output-on-failure || status=$?
exit $status
