#!/usr/bin/env bash
# Checks the floors of the house in the include lines of src/: each file
# includes only what stands below it or beside it on its own floor. A fault
# is printed as the file, the line and the floor it breaks; a file of src/
# that no row covers is a fault too, so a new folder gets its row.
#
# One row per floor: the files (a pattern under src/), then every header
# they may include (patterns, besides standard and system headers), then
# the headers they never include even where a pattern above would allow
# them. A file is held to every row its name matches; its own header it
# may always include.
set -u
shopt -s extglob
src=$(readlink -f "$1")
failed=0

ground="base/* platform/*"
# The records every stage shares (settings, run values, report and column
# tables, formats, logfile entries, the line's fields and verdict, dates):
# data and the small functions on it, standing on the ground alone.
records="records/*"

floors=(
  # The ground: platform, then base, each service on the ones below it.
  "platform/*|platform/*|"
  "base/*|base/* platform/*|"
  "base/ascii.*|base/ascii.h|"
  "base/exit_path.*|base/exit_path.h platform/*|"
  "base/diagnostics.*|base/diagnostics.h base/exit_path.h platform/*|"
  "base/mem_pool.*|base/mem_pool.h base/diagnostics.h base/exit_path.h platform/*|"
  "base/hash_table.*|base/hash_table.h base/mem_pool.h base/diagnostics.h base/exit_path.h platform/*|"
  "base/plain_file.*|base/plain_file.h base/ascii.h base/diagnostics.h base/exit_path.h platform/*|"
  "records/*|records/* $ground|"
  # Line processing decides on the fields the parsers leave; it never
  # moves the reader, reads a command or raises its messages.
  "process/*|process/* $records $ground|"
  # Input reads and parses; it adds cache records to the items of process,
  # but never calls line processing itself.
  "input/*|input/* process/* $records $ground|process/line_processing.h"
  # The configuration fills the records and builds the formats and lists of
  # input and process, but reads no logfile or cache file itself.
  "config/*|config/* input/* process/* $records $ground|input/line_reader.h input/cache_reader.h"
  # The rewrite reads the settings and the maps the line processing filled.
  "links/*|links/* config/* input/* process/* $records $ground|"
  # Only the driver includes the driver, and only main includes run.
  "driver/*|driver/* config/* input/* process/* links/* $records $ground|"
  "driver/!(main.cpp)|driver/* config/* input/* process/* links/* $records $ground|driver/run.h"
)

matches_any() {  # header, patterns...
  local header=$1 pattern
  shift
  for pattern in "$@"; do
    # shellcheck disable=SC2053
    [[ $header == $pattern ]] && return 0
  done
  return 1
}

declare -A covered=()
for row in "${floors[@]}"; do
  IFS='|' read -r files may never <<<"$row"
  read -r -a allowed <<<"$may"
  read -r -a forbidden <<<"$never"
  for path in "$src"/$files; do
    [ -f "$path" ] || continue
    covered[$path]=1
    own_header=${path#"$src"/}
    own_header=${own_header%.*}.h
    while IFS=: read -r number header; do
      [ "$header" = "$own_header" ] && continue
      if matches_any "$header" "${allowed[@]}" && ! matches_any "$header" "${forbidden[@]}"; then continue; fi
      echo "${path#"$src"/}:$number includes $header, above its floor ($files)"
      failed=1
    done < <(grep -n '^#include "' "$path" | sed 's/^\([0-9]*\):#include "\([^"]*\)".*/\1:\2/')
  done
done
while IFS= read -r path; do
  [ -n "${covered[$path]:-}" ] && continue
  echo "${path#"$src"/} stands on no floor: give its folder a row"
  failed=1
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
[ $failed = 0 ] && echo "every include stands on its floor"
exit $failed
