#!/usr/bin/env bash
# CTest's emulator for the x86_64 test executables: runs one under 64-bit Wine in the test
# run's own prefix. ZELVANE_LOCALE (en_US.UTF-8, zh_CN.UTF-8, zh_TW.UTF-8) picks the system
# language and ANSI code page the program sees; ZELVANE_USER_LOCALE, when set, gives the user
# a language of their own (Wine takes the system's from LC_CTYPE, the user's and the user
# interface's from LC_MESSAGES). Programs the test starts inherit both.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../scripts/wine-env.sh"
zelvane_wine_init "${ZELVANE_WINEPREFIX:?ZELVANE_WINEPREFIX must name the test prefix}"
locale=${ZELVANE_LOCALE:-en_US.UTF-8}
if [ -n "${ZELVANE_USER_LOCALE:-}" ]; then
  unset LC_ALL
  export LANG=$locale LC_CTYPE=$locale LC_MESSAGES=$ZELVANE_USER_LOCALE
else
  export LC_ALL=$locale LANG=$locale
fi
zelvane_wine_server
exec "$WINE64" "$@"
