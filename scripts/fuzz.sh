#!/usr/bin/env bash
# Coverage-guided fuzzing, natively on Linux with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, against Debian's libzstd and zlib. Targets:
#   package   the package reader (plain and solid packages, the decompressing reader included)
#   template  the builder's reading and rewriting of a setup template (PE headers, resources)
#   icon      the builder's reading of an --icon file and its way into the resources
#   all       each of them in turn, each for the time given
#   scripts/fuzz.sh [seconds] [target]   (defaults 60 and package; each target keeps its
#                                         corpus in build/fuzz/<target>/corpus)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
target=${2:-package}
out="$root/build/fuzz"
flags=(-std=c++20 -O1 -g -I "$root/src" -I "$root/tools" -I "$root/tests/tools")
fuzz_flags=(-fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
package_sources=("$root/src/package/FileListPackage.cpp" "$root/src/package/SolidBlockReader.cpp"
                 "$root/src/package/DataChecksum.cpp" "$root/src/package/PackageSource.cpp"
                 "$root/src/package/PackagePath.cpp")
image_sources=("$root/tools/zelvane-build/IconFile.cpp" "$root/tools/zelvane-build/InstallerImage.cpp"
               "$root/tools/zelvane-build/PeResourceWriter.cpp" "$root/tools/zelvane-build/ResourceTree.cpp"
               "$root/tools/zelvane-build/VersionResource.cpp")

# Whether $1 is missing or older than any source below the folders after it.
stale() {
  local binary=$1
  shift
  [ ! -x "$binary" ] || [ -n "$(find "$@" -newer "$binary" -name '*.[ch]*' | head -n 1)" ]
}

build_package() {
  # The package reader's corpus stays where it always was.
  mkdir -p "$out/corpus" "$out/seeds"
  if stale "$out/package-reader-fuzzer" "$root/src/package" "$root/tests/package/fuzz"; then
    echo "[fuzz] building the package reader fuzzer"
    clang++ "${flags[@]}" "${fuzz_flags[@]}" "$root/tests/package/fuzz/PackageReaderFuzzer.cpp" \
      "${package_sources[@]}" -lzstd -pthread -o "$out/package-reader-fuzzer"
    clang++ "${flags[@]}" "$root/tests/package/fuzz/MakeSeeds.cpp" "$root/src/package/PackageWriter.cpp" \
      "${package_sources[@]}" -lzstd -pthread -o "$out/make-seeds"
  fi
  "$out/make-seeds" "$out/seeds"
}

build_images() {
  mkdir -p "$out/template/corpus" "$out/template/seeds" "$out/icon/corpus" "$out/icon/seeds"
  if stale "$out/template-reader-fuzzer" "$root/tools/zelvane-build" "$root/tests/tools/fuzz" \
       "$root/tests/tools/MinimalPe.h" ||
     stale "$out/icon-reader-fuzzer" "$root/tools/zelvane-build" "$root/tests/tools/fuzz" \
       "$root/tests/tools/MinimalPe.h"; then
    echo "[fuzz] building the template and icon fuzzers"
    clang++ "${flags[@]}" "${fuzz_flags[@]}" "$root/tests/tools/fuzz/TemplateReaderFuzzer.cpp" \
      "${image_sources[@]}" -o "$out/template-reader-fuzzer"
    clang++ "${flags[@]}" "${fuzz_flags[@]}" "$root/tests/tools/fuzz/IconReaderFuzzer.cpp" \
      "${image_sources[@]}" -o "$out/icon-reader-fuzzer"
    clang++ "${flags[@]}" "$root/tests/tools/fuzz/MakeImageSeeds.cpp" "${image_sources[@]}" \
      -o "$out/make-image-seeds"
  fi
  "$out/make-image-seeds" "$out/template/seeds" "$out/icon/seeds"
  # The example's icon; the real setup.exe (over half a megabyte) would slow each run a
  # hundredfold, and the small templates hold every structure it has.
  cp "$root/examples/notes/PackageFiles/ProgramFiles(x86)/Holbrenn/Marvick/Res/Marvick.ico" \
    "$out/icon/seeds/example.ico"
}

# run <fuzzer> <max_len> <corpus> <seeds> [artifact folder]
run() {
  echo "[fuzz] running $1 for $seconds s"
  local artifacts=()
  if [ -n "${5:-}" ]; then artifacts=(-artifact_prefix="$5/"); fi
  "$out/$1" -max_total_time="$seconds" -max_len="$2" -rss_limit_mb=1024 -print_final_stats=1 \
    "${artifacts[@]}" "$3" "$4" 2>&1 | grep -v '^#[0-9]*.*\(NEW\|REDUCE\|pulse\)\|NEW_FUNC' || return "${PIPESTATUS[0]}"
}

case "$target" in
  package | template | icon | all) ;;
  *) echo "usage: scripts/fuzz.sh [seconds] [package|template|icon|all]" >&2; exit 2 ;;
esac
if [ "$target" = package ] || [ "$target" = all ]; then
  build_package
  run package-reader-fuzzer 200000 "$out/corpus" "$out/seeds"
fi
if [ "$target" != package ]; then
  build_images
  if [ "$target" = template ] || [ "$target" = all ]; then
    run template-reader-fuzzer 200000 "$out/template/corpus" "$out/template/seeds" "$out/template"
  fi
  if [ "$target" = icon ] || [ "$target" = all ]; then
    run icon-reader-fuzzer 1100000 "$out/icon/corpus" "$out/icon/seeds" "$out/icon"
  fi
fi
