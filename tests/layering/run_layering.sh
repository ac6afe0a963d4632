#!/usr/bin/env bash
# Checks the floors of the house in the include lines of src/: each file of
# the services and the ground floor includes only what stands below it, and
# only the driver includes the driver's own stages. A fault is printed as the
# file, the line and the floor it breaks.
#
# One row per floor: the files (a pattern under src/), then every header
# they may include (patterns, besides standard and system headers).
set -u
src=$(readlink -f "$1")
failed=0

floors=(
  "platform/*|platform/*"
  "base/ascii.*|base/ascii.h"
  "base/exit_path.*|base/exit_path.h platform/decompressor_pipes.h platform/platform.h"
  "base/diagnostics.*|base/diagnostics.h base/exit_path.h platform/platform.h"
  "base/mem_pool.*|base/mem_pool.h base/diagnostics.h base/exit_path.h platform/platform.h"
  "base/hash_table.*|base/hash_table.h base/mem_pool.h base/diagnostics.h base/exit_path.h platform/platform.h"
  "base/plain_file.*|base/plain_file.h base/ascii.h base/diagnostics.h base/exit_path.h platform/platform.h"
  "config/*|config/* input/* process/* base/* platform/*"
  "input/*|config/* input/* process/* base/* platform/*"
  "process/*|config/* input/* process/* base/* platform/*"
  "links/*|config/* input/* process/* links/* base/* platform/*"
)

allowed() {  # header, allowed patterns...
  local header=$1 pattern
  shift
  for pattern in "$@"; do
    # shellcheck disable=SC2053
    [[ $header == $pattern ]] && return 0
  done
  return 1
}

for row in "${floors[@]}"; do
  files=${row%%|*}
  read -r -a may <<<"${row#*|}"
  for path in "$src"/$files; do
    [ -f "$path" ] || continue
    while IFS=: read -r number header; do
      allowed "$header" "${may[@]}" && continue
      echo "${path#"$src"/}:$number includes $header, above its floor ($files)"
      failed=1
    done < <(grep -n '^#include "' "$path" | sed 's/^\([0-9]*\):#include "\([^"]*\)".*/\1:\2/')
  done
done
[ $failed = 0 ] && echo "every include stands on its floor"
exit $failed
