#!/usr/bin/env bash
# Makes sure the Debian packages the build needs are present: installs the
# missing ones when run as root, otherwise prints the one line that would.
# The tests also use nodejs (a browser's URL parser for the links they
# check), acl and attr (the report's access list and extended attributes),
# and strace (the fault-injection test fails system calls through it).
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libpcre2-dev libisal-dev libgtest-dev gzip isal bzip2 xz-utils dpkg-dev
          lintian nodejs acl attr strace)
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
