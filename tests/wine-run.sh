#!/usr/bin/env bash
# CTest's emulator for the x86_64 test executables: runs one under 64-bit Wine in the test
# run's own prefix. ZELVANE_LOCALE (en_US.UTF-8, zh_CN.UTF-8, zh_TW.UTF-8) picks the system
# language and ANSI code page the program sees.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../scripts/wine-env.sh"
zelvane_wine_init "${ZELVANE_WINEPREFIX:?ZELVANE_WINEPREFIX must name the test prefix}"
export LC_ALL=${ZELVANE_LOCALE:-en_US.UTF-8} LANG=${ZELVANE_LOCALE:-en_US.UTF-8}
# Now and then Wine's loader ends at once with a failure before the program has run (exit 1
# after some 10 ms, nothing printed); such a start is tried once more. A program that does run
# under Wine takes several times as long, even one that fails at once.
started=$(date +%s%N)
status=0
"$WINE64" "$@" || status=$?
if [ "$status" -ne 0 ] && [ $(( ($(date +%s%N) - started) / 1000000 )) -lt 40 ]; then
  echo "[wine] $(basename "$1") ended with $status before it ran; starting it again" >&2
  sleep 1
  exec "$WINE64" "$@"
fi
exit "$status"
