#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: a normal build in build/ and
# one with AddressSanitizer and UndefinedBehaviorSanitizer in build/asan/. The normal build also
# makes the Debian package, left in build/, and checks it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWELL_WERROR=ON
cmake --build build
# The suites mostly wait on serial lines and time limits (a quarter of one core on average), so
# four run at once on two cores.
(cd build && ctest -j4 --output-on-failure)
scripts/check-package.sh

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARNWELL_SANITIZE=ON -DTARNWELL_WERROR=ON \
  -DTARNWELL_BENCH=OFF
cmake --build build/asan
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan-qt.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build/asan && ctest -j4 --output-on-failure)
if command -v clang++ >/dev/null; then scripts/fuzz.sh 15; fi
