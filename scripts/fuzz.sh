#!/usr/bin/env bash
# Coverage-guided fuzzing, natively on Linux with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, of the libraries the native builder is made of (built by CMake
# in build/fuzz/cmake), against Debian's libzstd and zlib. Targets:
#   package   the package reader (plain and solid packages, the decompressing reader included)
#   template  the builder's reading and rewriting of a setup template (PE headers, resources)
#   icon      the builder's reading of an --icon file and its way into the resources
#   regfile   the setup's reading of which keys and values a .reg file touches
#   journal   the setup's reading of an undo journal's entries
#   all       each of them in turn, each for the time given
#   scripts/fuzz.sh [seconds] [target]   (defaults 60 and package; each target keeps its
#                                         corpus in build/fuzz/<target>/corpus)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
target=${2:-package}
out="$root/build/fuzz"
lib="$out/cmake"

# The fuzzers and their seed makers, built by CMake from the libraries the native builder
# uses (cmake/Native.cmake, ZELVANE_FUZZERS). The fuzz tests of the suite run side by side
# and share this build, so one builds at a time.
build() {
  mkdir -p "$out"
  (
    flock 9
    if [ ! -f "$lib/build.ninja" ]; then
      echo "[fuzz] configuring $lib"
      cmake -S "$root" -B "$lib" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DZELVANE_FUZZERS=ON -DZELVANE_BUILD_TESTS=OFF >/dev/null
    fi
    cmake --build "$lib" -j "${ZELVANE_JOBS:-$(nproc)}" --target "$@" >/dev/null
  ) 9>"$out/.build.lock"
}

build_package() {
  # The package reader's corpus stays where it always was.
  mkdir -p "$out/corpus" "$out/seeds"
  build zl_fuzz_package_reader zl_fuzz_package_seeds
  "$lib/zl_fuzz_package_seeds" "$out/seeds"
}

build_images() {
  mkdir -p "$out/template/corpus" "$out/template/seeds" "$out/icon/corpus" "$out/icon/seeds"
  build zl_fuzz_template_reader zl_fuzz_icon_reader zl_fuzz_image_seeds
  "$lib/zl_fuzz_image_seeds" "$out/template/seeds" "$out/icon/seeds"
  # The example's icon; the real setup.exe (over half a megabyte) would slow each run a
  # hundredfold, and the small templates hold every structure it has.
  cp "$root/examples/notes/PackageFiles/ProgramFiles(x86)/Holbrenn/Marvick/Res/Marvick.ico" \
    "$out/icon/seeds/example.ico"
}

build_journal() {
  mkdir -p "$out/journal/corpus" "$out/journal/seeds"
  build zl_fuzz_undo_record_reader
}

build_regfile() {
  mkdir -p "$out/regfile/corpus"
  build zl_fuzz_reg_file_reader
}

# run <fuzzer> <max_len> <corpus> <seeds> [artifact folder]
run() {
  echo "[fuzz] running $1 for $seconds s"
  local artifacts=()
  if [ -n "${5:-}" ]; then artifacts=(-artifact_prefix="$5/"); fi
  "$lib/$1" -max_total_time="$seconds" -max_len="$2" -rss_limit_mb=1024 -print_final_stats=1 \
    "${artifacts[@]}" "$3" "$4" 2>&1 | grep -v '^#[0-9]*.*\(NEW\|REDUCE\|pulse\)\|NEW_FUNC' || return "${PIPESTATUS[0]}"
}

case "$target" in
  package | template | icon | regfile | journal | all) ;;
  *) echo "usage: scripts/fuzz.sh [seconds] [package|template|icon|regfile|journal|all]" >&2; exit 2 ;;
esac
if [ "$target" = package ] || [ "$target" = all ]; then
  build_package
  run zl_fuzz_package_reader 200000 "$out/corpus" "$out/seeds"
fi
if [ "$target" = regfile ] || [ "$target" = all ]; then
  build_regfile
  run zl_fuzz_reg_file_reader 65536 "$out/regfile/corpus" "$root/tests/actions/fuzz/seeds" "$out/regfile"
fi
if [ "$target" = journal ] || [ "$target" = all ]; then
  build_journal
  run zl_fuzz_undo_record_reader 4096 "$out/journal/corpus" "$out/journal/seeds" "$out/journal"
fi
if [ "$target" = template ] || [ "$target" = icon ] || [ "$target" = all ]; then
  build_images
  if [ "$target" = template ] || [ "$target" = all ]; then
    run zl_fuzz_template_reader 200000 "$out/template/corpus" "$out/template/seeds" "$out/template"
  fi
  if [ "$target" = icon ] || [ "$target" = all ]; then
    run zl_fuzz_icon_reader 1100000 "$out/icon/corpus" "$out/icon/seeds" "$out/icon"
  fi
fi
