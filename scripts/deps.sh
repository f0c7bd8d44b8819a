#!/usr/bin/env bash
# Installs the Debian packages that are missing, when missing. Uses sudo when not root.
#   scripts/deps.sh run    to build and run: the launcher, the window and the demo
#   scripts/deps.sh test   to build and run the tests, the benchmarks and the package
#   scripts/deps.sh        both
#   scripts/deps.sh --list [run|test]   prints the packages, one a line, and installs nothing
set -euo pipefail
run_packages=(cmake ninja-build g++ pkg-config libsdl2-dev libx11-dev zlib1g-dev nasm)
test_packages=(make libgtest-dev libgmock-dev libbenchmark-dev libpng-dev
               dosbox xvfb xdotool x11-apps imagemagick dpkg-dev groff-base lintian clang-format
               exfatprogs exfat-fuse ntfs-3g fuse3 dosfstools mtools
               g++-mingw-w64-x86-64-posix wine wine64 libz-mingw-w64-dev googletest strace unzip python3)

list=false
if [ "${1:-}" = "--list" ]; then
  list=true
  shift
fi
case "${1:-all}" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${test_packages[@]}") ;;
  all) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "Usage: scripts/deps.sh [--list] [run|test]" >&2; exit 2 ;;
esac
if $list; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
