#!/usr/bin/env bash
# Checks that every C++ source file of the project is formatted as
# .clang-format says; with --fix, formats them instead.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t sources < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'platform/*.cpp' 'platform/*.h' \
    'tools/*.cpp' 'tools/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h')
if ! command -v clang-format >/dev/null; then
    echo "check-format: clang-format is not installed (scripts/deps.sh test installs it)." >&2
    exit 1
fi
if [ "${1:-}" = "--fix" ]; then
    clang-format -i "${sources[@]}"
    exit 0
fi
if ! clang-format --dry-run --Werror "${sources[@]}" 2>/tmp/check-format.$$; then
    grep -o '^[^:]*\.\(cpp\|h\)' /tmp/check-format.$$ | sort -u | sed 's/^/  /' >&2
    rm -f /tmp/check-format.$$
    echo "check-format: the files above differ from .clang-format; run scripts/check-format.sh --fix." >&2
    exit 1
fi
rm -f /tmp/check-format.$$
