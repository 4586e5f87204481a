#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzzing and runs each for SECONDS, on a corpus
# kept in build/fuzzing/corpus/<target> and started from fuzz/seeds/<target>. An input that breaks
# a target is left in build/fuzzing/findings/ and the script fails.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-}
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: scripts/fuzz.sh SECONDS (how long each target runs, a whole number from 1)" >&2
  exit 2
fi

targets=(fuzz_inidocument fuzz_consoledecoder fuzz_gaintext fuzz_gainbackup fuzz_bootframes
  fuzz_macreply fuzz_ledgerurl)
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build/fuzzing -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARNWELL_FUZZ=ON "${launcher[@]}"
cmake --build build/fuzzing --target "${targets[@]}"

export ASAN_OPTIONS=detect_leaks=1
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan-qt.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p build/fuzzing/findings
for target in "${targets[@]}"; do
  corpus=build/fuzzing/corpus/$target
  mkdir -p "$corpus"
  echo "== $target: $seconds s"
  "build/fuzzing/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="build/fuzzing/findings/$target-" "$corpus" "fuzz/seeds/$target"
done
