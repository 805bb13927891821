#!/usr/bin/env bash
# Builds the example product's installers from examples/notes with zelvane-build, which is a
# Windows program and runs under 64-bit Wine:
#   <x86_64 build>/examples/MarvickNotesSetup.exe  from the x86_64 setup.exe (what runs under Wine)
#   <i686 build>/examples/MarvickNotesSetup.exe    from the i686 setup.exe (the product)
# Both are made by the x86_64 builder; embedding does not depend on the template's flavour.
# Both carry the product's icon (--icon).
# Usage: scripts/build-example.sh [x86_64 build dir] [i686 build dir]
# (defaults: build/x86_64 and build/i686, as scripts/build.sh makes them). A script with
# faults stops here with the builder's exit code and its "SetupScript.xml:<line>:" lines.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
x64=$(realpath -m "${1:-$root/build/x86_64}")
x86=$(realpath -m "${2:-$root/build/i686}")
jobs=${ZELVANE_JOBS:-2}

configure() {  # <dir> <triple>
  [ -f "$1/build.ninja" ] && return 0
  cmake -S "$root" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=${ZELVANE_BUILD_TYPE:-RelWithDebInfo} \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$2.cmake" >/dev/null
}
configure "$x64" x86_64-w64-mingw32
configure "$x86" i686-w64-mingw32
cmake --build "$x64" -j "$jobs" --target zelvane-build setup
cmake --build "$x86" -j "$jobs" --target setup

# The installer shows the product's own icon.
icon="$root/examples/notes/PackageFiles/ProgramFiles(x86)/Holbrenn/Marvick/Res/Marvick.ico"
source "$root/scripts/wine-env.sh"
zelvane_wine_init "$x64/wineprefix"
for dir in "$x64" "$x86"; do
  mkdir -p "$dir/examples"
  timeout 300 "$WINE64" "$x64/tools/zelvane-build.exe" --icon "Z:$icon" "Z:$root/examples/notes" \
    "Z:$dir/src/app/setup.exe" "Z:$dir/examples/MarvickNotesSetup.exe"
done
