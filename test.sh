#!/usr/bin/env bash
# Installs what is missing (what running and testing need), checks the
# formatting of every C++ source (scripts/check-format.sh), builds, and runs
# every test: once in a plain build, once under AddressSanitizer and
# UndefinedBehaviorSanitizer. A third build,
# with CMake's default generator (Makefiles) at full parallelism, checks that
# no two targets write the same file at once. CMAKE_BUILD_PARALLEL_LEVEL sets
# the builds' jobs and CTEST_PARALLEL_LEVEL the tests' (each the number of
# processors when not set; the tests take the builds' when only that is set).
# Last, the Windows build, cross-built with mingw-w64, runs its tests and whole
# runs under Wine, in one Wine prefix for the lot, and its window under Wine
# on a virtual display, in a prefix of its own (WINDOWS=0 leaves it out).
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/check-format.sh
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
test_jobs=${CTEST_PARALLEL_LEVEL:-$jobs}

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWITH_TESTS=ON -DWITH_BENCH=ON >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$test_jobs")
# Faults that the tests know of report themselves instead of failing.
grep -h "^KNOWN FAULT" build/Testing/Temporary/LastTest.log || true

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON -DWITH_TESTS=ON -DWITH_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
(cd build-asan && ctest --output-on-failure -j "$test_jobs")
grep -h "^KNOWN FAULT" build-asan/Testing/Temporary/LastTest.log || true

rm -rf build-make  # from scratch, so that every target has work to do
cmake -S . -B build-make -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-make -j "$jobs"

if [ "${WINDOWS:-1}" != 0 ]; then
  cmake -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build-windows -j "$jobs"
  WINEPREFIX="$(mktemp -d /tmp/3dfxwrec-wineprefix.XXXXXX)"
  export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT
  wine wineboot -i >/dev/null 2>&1
  (cd build-windows && ctest --output-on-failure -j "$jobs")
  tests/windows/whole_runs.sh build build-windows
  tests/windows/window_runs.sh build build-windows
fi
