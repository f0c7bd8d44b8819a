#!/usr/bin/env bash
# Installs what is missing (what running and testing need), checks the
# formatting of every C++ source (scripts/check-format.sh), builds, and runs
# every test: once in a plain build, once under AddressSanitizer and
# UndefinedBehaviorSanitizer. A third build,
# with CMake's default generator (Makefiles) at full parallelism, checks that
# no two targets write the same file at once. CMAKE_BUILD_PARALLEL_LEVEL sets
# the builds' jobs and CTEST_PARALLEL_LEVEL the tests' (each the number of
# processors when not set; the tests take the builds' when only that is set).
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/check-format.sh
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
test_jobs=${CTEST_PARALLEL_LEVEL:-$jobs}

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWITH_TESTS=ON -DWITH_BENCH=ON >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$test_jobs")

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON -DWITH_TESTS=ON -DWITH_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
(cd build-asan && ctest --output-on-failure -j "$test_jobs")

rm -rf build-make  # from scratch, so that every target has work to do
cmake -S . -B build-make -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-make -j "$jobs"
