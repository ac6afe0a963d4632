#!/usr/bin/env bash
# Makes sure the Debian packages the build needs are present: installs the
# missing ones when run as root, otherwise prints the one line that would.
# The tests also use nodejs (a browser's URL parser for the links they
# check), acl and attr (the report's access list and extended attributes).
# The arm64 check (scripts/check-arm64) uses Debian's cross toolchain and
# qemu-user, installed without their recommendations: qemu-user's would
# register qemu with binfmt_misc, which these machines lack, through systemd.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libpcre2-dev libisal-dev libgtest-dev gzip isal bzip2 xz-utils dpkg-dev
          lintian nodejs acl attr)
cross_packages=(crossbuild-essential-arm64 qemu-user)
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
