# Sourced by the scripts that run Windows programs: 64-bit Wine in a prefix of the caller's
# own (never ~/.wine), made on first use with the null graphics driver so that dialogs work
# without a display. Where 32-bit Wine is installed (scripts/setup.sh), the prefix also holds
# the 32-bit system (syswow64), and wine64 starts 32-bit programs as WoW64 processes.
#   zelvane_wine_init <prefix>   exports the environment and creates the prefix if needed
#   zelvane_wine <args...>       runs wine64 with that environment
WINE64=/usr/lib/wine/wine64
[ -x "$WINE64" ] || WINE64=$(command -v wine64 || command -v wine)
WINE32=/usr/lib/wine/wine
WINESERVER=/usr/lib/wine/wineserver64
[ -x "$WINESERVER" ] || WINESERVER=$(command -v wineserver64 || command -v wineserver)

zelvane_wine() { "$WINE64" "$@"; }

# A prefix made before 32-bit Wine was installed has an empty syswow64: 32-bit programs
# cannot run in it, so it is made again.
zelvane_wine_prefix_usable() {
  [ -f "$WINEPREFIX/.zelvane-ready" ] || return 1
  [ -x "$WINE32" ] || return 0
  [ -f "$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll" ]
}

# A wineserver that a program starts keeps that program's standard error open for as long as
# it runs. Under CTest that is the test's output pipe, which CTest reads until every holder
# has closed it, so the test would end only when the server does, which other tests keep
# alive. A server started here first holds nothing of the caller's; it lingers a few seconds
# after its last client so that the next program finds it running (which a benchmark, timing
# a run until its server has ended, does not want: the test runners call this, not init).
zelvane_wine_server() {
  "$WINESERVER" -p5 </dev/null >/dev/null 2>&1 9>&- || true
}

zelvane_wine_init() {
  [ -x "$WINE64" ] && [ -x "$WINESERVER" ] || {
    echo "[wine] 64-bit Wine is not installed: run scripts/setup.sh" >&2
    return 1
  }
  export WINEPREFIX=$1
  export WINELOADER=$WINE64 WINESERVER WINEDEBUG=${WINEDEBUG:--all}
  # No Mono or Gecko prompts; and no menu entries on the host for the shortcuts that
  # installs create (Wine's menu builder would write them into the user's home).
  export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}
  zelvane_wine_prefix_usable && return 0
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if ! zelvane_wine_prefix_usable; then
      if [ -e "$WINEPREFIX" ]; then
        echo "[wine] prefix $WINEPREFIX has no 32-bit system; making it again" >&2
        "$WINESERVER" -k 2>/dev/null || true
        rm -rf "$WINEPREFIX"
      fi
      echo "[wine] creating prefix $WINEPREFIX" >&2
      "$WINE64" wineboot -i >/dev/null 2>&1
      "$WINE64" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
      "$WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
      # A program that crashes ends at once instead of waiting for a debugger that never
      # finishes attaching (winedbg --auto can hang), which would hold its caller forever.
      # 32-bit programs read the setting from the 32-bit registry view.
      for view in 64 32; do
        "$WINE64" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d '' /f /reg:$view >/dev/null 2>&1
      done
      "$WINESERVER" -w
      touch "$WINEPREFIX/.zelvane-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
}
