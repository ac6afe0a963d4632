#!/usr/bin/env bash
# gen_report_run.sh DIR ITEMS [EVERY [PAGES]]: sets up DIR for a run on a big
# report: report.html, whose Search Query Report lists ITEMS search terms
# and whose Failure Report lists ITEMS failed files (about 40 bytes a line,
# some 25 of them the item); access.log, two lines for every EVERY-th item
# (default 16), one that links the search term to a landing page among
# PAGES pages of the site (default ITEMS: a page of its own) and one that
# links the failed file to one of 1,000 referring pages; and quorix.cfg
# (combined format, both reports on, report.html rewritten in place).
# report.html.orig keeps the report as made, since a run rewrites it.
set -euo pipefail
dir=${1:?usage: gen_report_run.sh DIR ITEMS [EVERY [PAGES]]}
items=${2:?usage: gen_report_run.sh DIR ITEMS [EVERY [PAGES]]}
every=${3:-16}
pages=${4:-$items}
mkdir -p "$dir"
cd "$dir"
cat >quorix.cfg <<'CFG'
OUTPUT HTML
SEARCHQUERY ON
FAILURE ON
OUTFILE report.html
LOGFORMAT COMBINED
LOGFILE access.log
SEARCHENGINE http://www.google.com/* q
CFG
# The headers put the items where "%6d: " ends, as the analyser writes them.
awk -v items="$items" 'BEGIN {
  print "<html><body>"
  print "<p><a NAME=\"searchq\"><b>Search Query Report</b></a>"
  print "<pre><tt>  reqs: search term"
  print "------  -----------"
  for (i = 0; i < items; i++) printf "%6d: cheap flights to town %d\n", items - i, i
  print "</tt></pre>"
  print "<p><a NAME=\"fail\"><b>Failure Report</b></a>"
  print "<pre><tt>  reqs: file"
  print "------  ----"
  for (i = 0; i < items; i++) printf "%6d: /old/pages/page-%d.html\n", items - i, i
  print "</tt></pre>"
  print "</body></html>"
}' >report.html
cp report.html report.html.orig
awk -v items="$items" -v every="$every" -v pages="$pages" 'BEGIN {
  for (i = 0; i < items; i += every) {
    printf "10.0.0.1 - - [01/Dec/2025:09:00:00 +0000] \"GET /town/%d.html HTTP/1.1\" 200 10 \"http://www.google.com/search?q=cheap+flights+to+town+%d\" \"M\"\n", i % pages, i
    printf "10.0.0.2 - - [01/Dec/2025:09:00:01 +0000] \"GET /old/pages/page-%d.html HTTP/1.1\" 404 10 \"http://links.example/list-%d.html\" \"M\"\n", i, i % 1000
  }
}' >access.log
