#!/usr/bin/env bash
# Coverage-guided fuzzing of the package reader (plain and solid packages, the decompressing
# reader included), natively on Linux with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, against Debian's libzstd and zlib.
#   scripts/fuzz.sh [seconds]   (default 60; the corpus is kept in build/fuzz/corpus)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
out="$root/build/fuzz"
mkdir -p "$out/corpus" "$out/seeds"
sources=("$root/src/package/FileListPackage.cpp" "$root/src/package/SolidBlockReader.cpp"
         "$root/src/package/DataChecksum.cpp"
         "$root/src/package/PackageSource.cpp")
flags=(-std=c++20 -O1 -g -I "$root/src")
if [ ! -x "$out/package-reader-fuzzer" ] || [ -n "$(find "$root/src/package" "$root/tests/package/fuzz" -newer "$out/package-reader-fuzzer" -name '*.[ch]*' | head -n 1)" ]; then
  echo "[fuzz] building"
  clang++ "${flags[@]}" -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    "$root/tests/package/fuzz/PackageReaderFuzzer.cpp" "${sources[@]}" -lzstd -pthread \
    -o "$out/package-reader-fuzzer"
  clang++ "${flags[@]}" "$root/tests/package/fuzz/MakeSeeds.cpp" "$root/src/package/PackageWriter.cpp" \
    "${sources[@]}" -lzstd -pthread -o "$out/make-seeds"
fi
"$out/make-seeds" "$out/seeds"
echo "[fuzz] running for $seconds s"
"$out/package-reader-fuzzer" -max_total_time="$seconds" -max_len=200000 -rss_limit_mb=1024 \
  -print_final_stats=1 "$out/corpus" "$out/seeds" 2>&1 | grep -v '^#[0-9]*.*\(NEW\|REDUCE\|pulse\)' || exit "${PIPESTATUS[0]}"
