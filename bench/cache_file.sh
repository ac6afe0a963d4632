#!/usr/bin/env bash
# cache_file.sh BINARY [LINES]: generates a type-5 cache file of LINES item
# lines (default 1000000; distinct file names, with a few time and range
# lines), and runs BINARY once on it in a scratch directory under
# /usr/bin/time -v, which prints the elapsed time and the maximum resident
# set size. The program reads quorix.cfg beside itself, so it runs through a
# link in the scratch directory, which is printed first: the same run can
# be repeated there under any other timer with
#   cd DIR && ./vantrel
set -euo pipefail
binary=$(readlink -f "$1")
lines=${2:-1000000}
dir=$(mktemp -d /tmp/vantrel-cache-bench-XXXXXX)
echo "$dir"
cd "$dir"
cat >quorix.cfg <<'CFG'
OUTPUT HTML
SEARCHQUERY ON
FAILURE ON
OUTFILE report.html
LOGFILE none
CACHEFILE big.cache
CFG
printf '<html><body><h2><a name="searchq">Search Query Report</a></h2><pre>\n</pre></body></html>\n' >report.html
awk -v lines="$lines" 'BEGIN {
  OFS = "\t"
  print "CACHE type 5 produced by quorix bench"
  print "T", 0, 0, lines, lines / 2, 0, 0, lines * 1000
  print "D", 28944000, 28954000
  for (d = 20100; d < 20106; d++) for (s = 0; s < 288; s++) print d, s, 10, 5, 10000
  for (i = 0; i < lines; i++) {
    kind = i % 10 < 6 ? 1 : (i % 10 < 8 ? 3 : 5)
    if (kind == 1) name = "/dir" (i % 977) "/page" i ".html"
    else if (kind == 3) name = "http://www.site" (i % 5003) ".example.com/from/" i
    else name = "host" i ".isp" (i % 89) ".example.net"
    print kind, 3, 1, 0, 0, 28944000 + i % 9000, 0, 0, 28944000, 0, 0, 1234, name
  }
  print "z", 3, 100, 50, 28944500, 100000
  print "c", 200, 1000, 28944500
  print ""
}' >big.cache
ls -l big.cache
ln -s "$binary" vantrel
/usr/bin/time -v ./vantrel 2>&1 | grep -E 'Elapsed|Maximum resident|Exit status'
