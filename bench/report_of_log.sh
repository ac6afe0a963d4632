#!/usr/bin/env bash
# report_of_log.sh [LOGFILE...]: writes to standard output a report as the
# analyser would have written it for combined-format LOGFILEs (standard
# input when none is named): its Search Query Report lists the 30 commonest
# search terms and its Failure Report the 30 commonest failed files, each
# with its count. A run of vantrel on those logfiles links its items.
set -euo pipefail
# The report's items: search terms as the cleaning leaves them (lower case,
# single spaces), failed files as requested, each with its count; "&" is
# written "&amp;" as in any HTML report.
exec awk '
{
  n = split($0, q, "\"")
  split(q[3], after, " ")
  status = after[1]
  split(q[2], request, " ")
  if (status == 404) fails[request[2]]++
  if (q[4] ~ /[?&]q=/) {
    term = q[4]
    sub(/.*[?&]q=/, "", term)
    sub(/&.*/, "", term)
    gsub(/[+-]/, " ", term)
    terms[tolower(term)]++
  }
}
function top(counts, out,   k, best, i, j) {
  for (i = 1; i <= 30; i++) {
    best = ""
    for (k in counts) if (best == "" || counts[k] > counts[best] || (counts[k] == counts[best] && k < best)) best = k
    if (best == "") break
    out[i] = sprintf("%6d: %s", counts[best], best)
    gsub(/&/, "\\&amp;", out[i])
    delete counts[best]
  }
}
END {
  top(terms, t)
  top(fails, f)
  print "<html><body>"
  print "<p><a NAME=\"searchq\"><b>Search Query Report</b></a>"
  print "<pre><tt>  reqs: search term"
  print "------  -----------"
  for (i = 1; i in t; i++) print t[i]
  print "</tt></pre>"
  print "<p><a NAME=\"fail\"><b>Failure Report</b></a>"
  print "<pre><tt>  reqs: file"
  print "------  ----"
  for (i = 1; i in f; i++) print f[i]
  print "</tt></pre>"
  print "</body></html>"
}' "$@"
