#!/usr/bin/env bash
# ensure_deps.sh [--build-only | --list]: makes sure the Debian packages
# the build and the tests need are present: installs the missing ones when
# run as root, otherwise prints the line that would.
#   --build-only  only what building the program and running it need
#                 (scripts/demo), not the tests
#   --list        prints every package, on one line, and installs nothing
set -euo pipefail
build_packages=(cmake ninja-build g++ pkg-config libpcre2-dev libisal-dev gzip)
# The tests also use GoogleTest; isal (igzip), bzip2 and xz-utils for the
# decompressors; dpkg-dev and lintian for the package; nodejs (a browser's
# URL parser for the links they check); acl and attr (the report's access
# list and extended attributes); strace (the fault runs fail system calls
# through it).
packages=("${build_packages[@]}" libgtest-dev isal bzip2 xz-utils dpkg-dev lintian nodejs acl attr strace)
# The arm64 check (scripts/check-arm64) uses Debian's cross toolchain and
# qemu-user, installed without their recommendations: qemu-user's would
# register qemu with binfmt_misc, which these machines lack, through systemd.
cross_packages=(crossbuild-essential-arm64 qemu-user)
case ${1:-} in
  --build-only) cross_packages=(); packages=("${build_packages[@]}") ;;
  --list) echo "${packages[*]} ${cross_packages[*]}"; exit 0 ;;
  "") ;;
  *) echo "usage: ensure_deps.sh [--build-only | --list]" >&2; exit 2 ;;
esac
missing_from() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}
mapfile -t missing < <(missing_from "${packages[@]}")
mapfile -t missing_cross < <(missing_from "${cross_packages[@]}")
[ ${#missing[@]} -eq 0 ] && [ ${#missing_cross[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  [ ${#missing[@]} -eq 0 ] || apt-get install -y -qq "${missing[@]}"
  [ ${#missing_cross[@]} -eq 0 ] || apt-get install -y -qq --no-install-recommends "${missing_cross[@]}"
else
  echo "Missing packages; install them with:" >&2
  [ ${#missing[@]} -eq 0 ] || echo "  sudo apt-get install ${missing[*]}" >&2
  [ ${#missing_cross[@]} -eq 0 ] || echo "  sudo apt-get install --no-install-recommends ${missing_cross[*]}" >&2
  exit 1
fi
