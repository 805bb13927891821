#!/usr/bin/env bash
# CTest's emulator for the x86_64 test executables: runs one under 64-bit Wine in the test
# run's own prefix. ZELVANE_LOCALE (en_US.UTF-8, zh_CN.UTF-8, zh_TW.UTF-8) picks the system
# language and ANSI code page the program sees.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../scripts/wine-env.sh"
zelvane_wine_init "${ZELVANE_WINEPREFIX:?ZELVANE_WINEPREFIX must name the test prefix}"
export LC_ALL=${ZELVANE_LOCALE:-en_US.UTF-8} LANG=${ZELVANE_LOCALE:-en_US.UTF-8}
zelvane_wine_server
exec "$WINE64" "$@"
