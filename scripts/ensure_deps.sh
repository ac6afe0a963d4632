#!/usr/bin/env bash
# ensure_deps.sh [--build-only | --list]: makes sure the Debian packages
# the build and the tests need are present: installs the missing ones when
# run as root, otherwise prints the one line that would.
#   --build-only  only what building the program and running it need
#                 (scripts/demo), not the tests
#   --list        prints every package, on one line, and installs nothing
set -euo pipefail
build_packages=(cmake ninja-build g++ pkg-config libpcre2-dev libisal-dev gzip)
# The tests also use GoogleTest; isal (igzip), bzip2 and xz-utils for the
# decompressors; dpkg-dev and lintian for the package; nodejs (a browser's
# URL parser for the links they check); acl and attr (the report's access
# list and extended attributes).
packages=("${build_packages[@]}" libgtest-dev isal bzip2 xz-utils dpkg-dev lintian nodejs acl attr)
case ${1:-} in
  --build-only) packages=("${build_packages[@]}") ;;
  --list) echo "${packages[*]}"; exit 0 ;;
  "") ;;
  *) echo "usage: ensure_deps.sh [--build-only | --list]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
else
  echo "Missing packages; install them with:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
