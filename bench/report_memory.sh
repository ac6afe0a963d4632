#!/usr/bin/env bash
# report_memory.sh BINARY [MEGABYTES]: generates a report of about MEGABYTES
# (default 100) whose two lists hold that many bytes of items, half search
# terms and half failed files, and a logfile that links one item in
# sixteen; runs BINARY on them once under /usr/bin/time -v and prints the
# report's size, the peak resident set size, and the bound the rewrite is
# held to: twice the report's size plus 10 MB. The scratch directory is
# printed first; the run can be repeated there with
#   cd DIR && ./vantrel
set -euo pipefail
binary=$(readlink -f "$1")
megabytes=${2:-100}
dir=$(mktemp -d /tmp/vantrel-memory-bench-XXXXXX)
echo "$dir"
cd "$dir"
ln -s "$binary" vantrel
cat >quorix.cfg <<'CFG'
OUTPUT HTML
SEARCHQUERY ON
FAILURE ON
OUTFILE report.html
LOGFORMAT COMBINED
LOGFILE access.log
SEARCHENGINE http://www.google.com/* q
CFG
# An item line is about 40 bytes.
items=$((megabytes * 1024 * 1024 / 2 / 40))
awk -v items="$items" 'BEGIN {
  print "<html><body>"
  print "<p><a NAME=\"searchq\"><b>Search Query Report</b></a>"
  print "<pre><tt>reqs: search term"
  print "----  -----------"
  for (i = 0; i < items; i++) printf "%6d: cheap flights to town %d\n", items - i, i
  print "</tt></pre>"
  print "<p><a NAME=\"fail\"><b>Failure Report</b></a>"
  print "<pre><tt>reqs: file"
  print "----  ----"
  for (i = 0; i < items; i++) printf "%6d: /old/pages/page-%d.html\n", items - i, i
  print "</tt></pre>"
  print "</body></html>"
}' >report.html
awk -v items="$items" 'BEGIN {
  for (i = 0; i < items; i += 16) {
    printf "10.0.0.1 - - [01/Dec/2025:09:00:00 +0000] \"GET /town/%d.html HTTP/1.1\" 200 10 \"http://www.google.com/search?q=cheap+flights+to+town+%d\" \"M\"\n", i, i
    printf "10.0.0.2 - - [01/Dec/2025:09:00:01 +0000] \"GET /old/pages/page-%d.html HTTP/1.1\" 404 10 \"http://links.example/list-%d.html\" \"M\"\n", i, i % 1000
  }
}' >access.log
size=$(stat -c %s report.html)
/usr/bin/time -v ./vantrel 2>time.txt >/dev/null || { cat time.txt; exit 1; }
peak_kb=$(awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}' time.txt)
awk -v size="$size" -v peak="$peak_kb" 'BEGIN {
  printf "report %.1f MB, peak RSS %.1f MB (%.2f times the report), bound %.1f MB\n",
         size / 1048576, peak / 1024, peak * 1024 / size, (2 * size + 10485760) / 1048576
}'
grep -E "Elapsed|Exit status" time.txt
