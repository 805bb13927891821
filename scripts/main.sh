#!/usr/bin/env bash
# The main job: set up, build both targets, build the example product's installer, install it
# silently under Wine in a prefix of its own, show what was installed, remove it with the
# installed Uninstall.exe /VERYSILENT, and show that it is gone. Done with the x86_64 build's
# installer, with the i686 one (the product as it ships, which runs as a 32-bit (WoW64)
# process), and with the i686 installer made by the builder built for this machine (Linux, no
# Wine), which must be the same file byte for byte.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
"$root/scripts/build-example.sh" "$root/build/x86_64" "$root/build/i686"
# The builder built for this machine gives the same bytes as the Windows builder.
cmake -S "$root" -B "$root/build/native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build/native" -j "${ZELVANE_JOBS:-2}"
ctest --test-dir "$root/build/native" --output-on-failure
icon="$root/examples/notes/PackageFiles/ProgramFiles(x86)/Holbrenn/Marvick/Res/Marvick.ico"
for flavour in x86_64 i686; do
  native="$root/build/native/examples/$flavour/MarvickNotesSetup.exe"
  mkdir -p "$(dirname "$native")"
  echo "[main] building the example with the native builder from the $flavour setup.exe"
  "$root/build/native/tools/zelvane-build" --icon "$icon" "$root/examples/notes" \
    "$root/build/$flavour/src/app/setup.exe" "$native"
  cmp "$native" "$root/build/$flavour/examples/MarvickNotesSetup.exe"
  echo "[main] $flavour: the native builder's installer is the Windows builder's, byte for byte"
done

source "$root/scripts/wine-env.sh"
prefix="$root/build/main-prefix"
rm -rf "$prefix" "$prefix.lock"
zelvane_wine_init "$prefix"
drive="$prefix/drive_c"
product="$drive/Program Files (x86)/Holbrenn/Marvick"
programs="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Holbrenn"
desktop="$drive/users/Public/Desktop"
entry='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\{F88E37A3-C86C-49C7-A99B-DB7E048762B1}'
wreg() { zelvane_wine reg "$@" 2>/dev/null | tr -d '\r' | sed '/^$/d' || true; }

show() {
  echo "  files:"
  if [ -d "$product" ]; then (cd "$product" && find . -type f | sort | sed 's/^/    /'); else echo "    (no product folder)"; fi
  echo "  shortcuts:"
  found=$( (find "$programs" "$desktop" -name '*.lnk' 2>/dev/null || true) | sed "s|$drive/|    C:/|" | sort)
  [ -n "$found" ] && echo "$found" || echo "    (none)"
  echo "  uninstall entry (32-bit view):"
  if zelvane_wine reg query "$entry" /reg:32 >/dev/null 2>&1; then
    wreg query "$entry" /reg:32 | sed 's/^/    /'
  else
    echo "    (none)"
  fi
}

# walk <installer> <flavour>: install, show, uninstall through the installed uninstaller, show.
walk() {
  local installer=$1 flavour=$2
  echo
  echo "[main] $flavour: installing $(basename "$installer") silently (/S) into $prefix"
  set +e; zelvane_wine "$installer" /S; code=$?; set -e
  echo "[main] exit code $code"
  show

  echo
  echo "[main] $flavour: uninstalling with the installed Uninstall.exe /VERYSILENT"
  zelvane_wine "$product/Uninstall.exe" /VERYSILENT
  # The uninstaller restarts from a temporary copy; wait for that copy to finish its work.
  "$WINESERVER" -w
  show
  echo "  temporary uninstaller copies:"
  copies=$(find "$drive/users" -name 'Uninstallation_*.exe' 2>/dev/null || true)
  [ -n "$copies" ] && echo "$copies" | sed 's/^/    /' || echo "    (none)"
}

walk "$root/build/x86_64/examples/MarvickNotesSetup.exe" "x86_64 build"
walk "$root/build/i686/examples/MarvickNotesSetup.exe" "i686 build (WoW64)"
walk "$root/build/native/examples/i686/MarvickNotesSetup.exe" "i686 build by the native builder (WoW64)"
