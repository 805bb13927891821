# Sourced by the scripts that run Windows programs: 64-bit Wine in a prefix of the caller's
# own (never ~/.wine), made on first use with the null graphics driver so that dialogs work
# without a display.
#   zelvane_wine_init <prefix>   exports the environment and creates the prefix if needed
#   zelvane_wine <args...>       runs wine64 with that environment
WINE64=/usr/lib/wine/wine64
[ -x "$WINE64" ] || WINE64=$(command -v wine64 || command -v wine)
WINESERVER=/usr/lib/wine/wineserver64
[ -x "$WINESERVER" ] || WINESERVER=$(command -v wineserver64 || command -v wineserver)

zelvane_wine() { "$WINE64" "$@"; }

zelvane_wine_init() {
  export WINEPREFIX=$1
  export WINELOADER=$WINE64 WINESERVER WINEDEBUG=${WINEDEBUG:--all}
  # No Mono or Gecko prompts; and no menu entries on the host for the shortcuts that
  # installs create (Wine's menu builder would write them into the user's home).
  export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}
  [ -f "$WINEPREFIX/.zelvane-ready" ] && return 0
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.zelvane-ready" ]; then
      echo "[wine] creating prefix $WINEPREFIX" >&2
      "$WINE64" wineboot -i >/dev/null 2>&1
      "$WINE64" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
      "$WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
      # A program that crashes ends at once instead of waiting for a debugger that never
      # finishes attaching (winedbg --auto can hang), which would hold its caller forever.
      "$WINE64" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d '' /f >/dev/null 2>&1
      # 32-bit programs read the key in the 32-bit view.
      "$WINE64" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d '' /f /reg:32 >/dev/null 2>&1
      "$WINESERVER" -w
      touch "$WINEPREFIX/.zelvane-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
}
