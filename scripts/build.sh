#!/usr/bin/env bash
# Configures and builds both Windows targets: build/i686 (the product) and build/x86_64
# (the same sources plus the tests, run under 64-bit Wine).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${ZELVANE_JOBS:-$(nproc)}
for triple in i686-w64-mingw32 x86_64-w64-mingw32; do
  dir="$root/build/${triple%%-*}"
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=${ZELVANE_BUILD_TYPE:-RelWithDebInfo} \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$triple.cmake" >/dev/null
  fi
  echo "[build] $triple"
  cmake --build "$dir" -j "$jobs" "$@"
done
