#!/usr/bin/env bash
# report_memory.sh BINARY [MEGABYTES]: generates a report of about MEGABYTES
# (default 100) whose two lists hold that many bytes of items, half search
# terms and half failed files, and a logfile that links one item in
# sixteen (gen_report_run.sh); runs BINARY on them once under
# /usr/bin/time -v and prints the report's size, the peak resident set
# size, and the bound the rewrite is held to: twice the report's size plus
# 10 MB. The scratch directory is printed first; the run can be repeated
# there with
#   cd DIR && cp report.html.orig report.html && ./vantrel
set -euo pipefail
binary=$(readlink -f "$1")
megabytes=${2:-100}
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d /tmp/vantrel-memory-bench-XXXXXX)
echo "$dir"
# An item line is about 40 bytes.
"$here/gen_report_run.sh" "$dir" $((megabytes * 1024 * 1024 / 2 / 40))
cd "$dir"
ln -s "$binary" vantrel
size=$(stat -c %s report.html)
/usr/bin/time -v ./vantrel 2>time.txt >/dev/null || { cat time.txt; exit 1; }
peak_kb=$(awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}' time.txt)
awk -v size="$size" -v peak="$peak_kb" 'BEGIN {
  printf "report %.1f MB, peak RSS %.1f MB (%.2f times the report), bound %.1f MB\n",
         size / 1048576, peak / 1024, peak * 1024 / size, (2 * size + 10485760) / 1048576
}'
grep -E "Elapsed|Exit status" time.txt
