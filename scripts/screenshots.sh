#!/usr/bin/env bash
# Screenshots of the setup dialog for the docs: docs/screenshots/setup-en.png,
# docs/screenshots/setup-zh_CN.png and docs/screenshots/setup-en-150.png, the example
# product's installer (Marvick Notes, with its banner) as it opens on an English and on a
# Simplified Chinese system, and on an English one at 150 % display scaling; and
# docs/screenshots/sketchpad-en.png, the second example (Quillfern Sketchpad), branded by
# the PNG banner its script names.
#
# Runs on a virtual display (Xvfb) with a Wine prefix of its own, <build>/screenshot-prefix,
# which gets Wine's own fonts and a CJK font; the tests' prefixes are not touched. The
# installers are built from examples/notes and examples/sketchpad with zelvane-build and the
# x86_64 setup.exe (the only flavour 64-bit Wine runs). Nothing is installed: the dialog is
# captured as it opens and the prefix's Wine server is ended.
#
# Usage: scripts/screenshots.sh [x86_64 build dir]   (default build/x86_64)
# Needs what scripts/setup.sh installs: xvfb, imagemagick, fonts-wine, fonts-wqy-microhei.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath -m "${1:-$root/build/x86_64}")
out=$root/docs/screenshots
prefix=$build/screenshot-prefix

log() { printf '[screenshots] %s\n' "$*" >&2; }

for tool in Xvfb import xwininfo; do
  command -v "$tool" >/dev/null || { log "$tool is missing: run scripts/setup.sh"; exit 1; }
done

# The installer, from the current sources.
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${ZELVANE_BUILD_TYPE:-RelWithDebInfo} \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/x86_64-w64-mingw32.cmake" >/dev/null
fi
cmake --build "$build" -j "${ZELVANE_JOBS:-2}" --target zelvane-build setup >/dev/null

source "$root/scripts/wine-env.sh"
export WINEPREFIX=$prefix WINELOADER=$WINE64 WINESERVER WINEDEBUG=-all
export WINEDLLOVERRIDES=mscoree,mshtml=

# A display of our own: the first free number from 99 on.
display=99
while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do
  display=$((display + 1))
done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY=":$display"
for _ in $(seq 100); do
  xwininfo -root >/dev/null 2>&1 && break
  sleep 0.1
done
xwininfo -root >/dev/null 2>&1 || { log "Xvfb did not start on :$display"; exit 1; }

# The prefix: real X11 drawing (never the null driver of the test prefixes), windows drawn
# by Wine itself (there is no window manager), Wine's Tahoma, and Chinese glyphs linked in.
if [ ! -f "$prefix/.zelvane-screenshots" ]; then
  log "creating prefix $prefix"
  mkdir -p "$prefix"
  timeout 300 "$WINE64" wineboot -i >/dev/null 2>&1
  "$WINE64" reg delete 'HKCU\Software\Wine\Drivers' /v Graphics /f >/dev/null 2>&1 || true
  "$WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null
  "$WINE64" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v SimSun /d 'WenQuanYi Micro Hei' /f >/dev/null
  for face in 'Tahoma' 'Tahoma Bold' 'MS Shell Dlg' 'MS Shell Dlg 2'; do
    "$WINE64" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
      /v "$face" /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei' /f >/dev/null
  done
  cp /usr/share/wine/fonts/*.ttf "$prefix/drive_c/windows/Fonts/"
  "$WINESERVER" -w
  touch "$prefix/.zelvane-screenshots"
fi

build_installer() {  # <example folder> <installer>
  log "building $2"
  mkdir -p "$(dirname "$2")"
  timeout 300 "$WINE64" "$build/tools/zelvane-build.exe" "Z:$root/examples/$1" \
    "Z:$build/src/app/setup.exe" "Z:$2" >/dev/null
  "$WINESERVER" -w
}
notes=$build/examples/MarvickNotesSetup.exe
sketchpad=$build/examples/QuillfernSketchpadSetup.exe
build_installer notes "$notes"
build_installer sketchpad "$sketchpad"

# The viewable top-level window of the installer (its file name) that is large enough to be
# the dialog: "<id> <width> <height> <x> <y>".
find_dialog() {
  local id info
  for id in $(xwininfo -root -tree 2>/dev/null | grep -i "\"$1\"" | awk '{print $1}'); do
    info=$(xwininfo -id "$id" 2>/dev/null) || continue
    grep -q 'Map State: IsViewable' <<<"$info" || continue
    awk -v id="$id" '
      /Absolute upper-left X/ {x = $NF}
      /Absolute upper-left Y/ {y = $NF}
      /^ *Width:/ {w = $NF}
      /^ *Height:/ {h = $NF}
      END { if (w > 300 && h > 200) print id, w, h, x, y }' <<<"$info"
  done | head -n 1
}

mkdir -p "$out"
shoot() {  # <installer> <locale> <file name> [dpi, 96 by default]
  local installer=$1 locale=$2 file=$3 dpi=${4:-96} found="" id w h x y
  log "capturing the dialog under $locale at $dpi dpi"
  # The system language is read when the server starts: one server per language.
  "$WINESERVER" -k >/dev/null 2>&1 || true
  "$WINESERVER" -w
  # Display scaling: 96 is 100 %, 144 is 150 %.
  "$WINE64" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
  LC_ALL=$locale LANG=$locale timeout 120 "$WINE64" "$installer" >/dev/null 2>&1 &
  local setup=$!
  for _ in $(seq 300); do
    found=$(find_dialog "$(basename "$installer")")
    [ -n "$found" ] && break
    sleep 0.1
  done
  [ -n "$found" ] || { log "no dialog appeared under $locale"; exit 1; }
  # Let it paint the banner and the texts.
  sleep 2
  read -r id w h x y <<<"$found"
  import -window root -crop "${w}x${h}+${x}+${y}" +repage "$out/$file"
  log "wrote $out/$file (${w}x${h})"
  "$WINESERVER" -k >/dev/null 2>&1 || true
  wait "$setup" 2>/dev/null || true
}

shoot "$notes" en_US.UTF-8 setup-en.png
shoot "$notes" zh_CN.UTF-8 setup-zh_CN.png
shoot "$notes" en_US.UTF-8 setup-en-150.png 144
shoot "$sketchpad" en_US.UTF-8 sketchpad-en.png
