#!/usr/bin/env bash
# Installs what is missing (what running and testing need), checks the
# formatting of every C++ source (scripts/check-format.sh), builds, and runs
# every test: once in a plain build, once under AddressSanitizer and
# UndefinedBehaviorSanitizer. A third build,
# with CMake's default generator (Makefiles) at full parallelism, checks that
# no two targets write the same file at once.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/check-format.sh
jobs=$(nproc)

# The options on, should ./run.sh have turned them off in the same folder.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWITH_TESTS=ON -DWITH_BENCH=ON >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")
# Faults that the tests know of report themselves instead of failing.
grep -h "^KNOWN FAULT" build/Testing/Temporary/LastTest.log || true

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON -DWITH_TESTS=ON -DWITH_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
(cd build-asan && ctest --output-on-failure -j "$jobs")
grep -h "^KNOWN FAULT" build-asan/Testing/Temporary/LastTest.log || true

rm -rf build-make  # from scratch, so that every target has work to do
cmake -S . -B build-make -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-make -j "$jobs"
