#!/usr/bin/env bash
# prepare_run_bench.sh DIR [LINES [SEED]]: sets up DIR for timing whole runs
# of vantrel (see README.md): a combined logfile of LINES lines (default
# 1000000) from gen_combined_log.sh, the same gzipped, the standard
# configuration (LOGFORMAT AUTO, four SEARCHENGINE rules, both reports on)
# as quorix.cfg, the same reading the gzipped log through UNCOMPRESS as
# gzip.cfg (read in-process) and as gzip-command.cfg (through the gzip
# command), and report.html listing the 30 commonest search terms and the
# 30 commonest failed files of the log, as the analyser would have written
# them. A run rewrites report.html in place; a second run finds the same
# items, so runs can be repeated.
set -euo pipefail
dir=${1:?usage: prepare_run_bench.sh DIR [LINES [SEED]]}
lines=${2:-1000000}
seed=${3:-1}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

"$here/gen_combined_log.sh" "$lines" "$seed" >"$dir/access.log"
gzip -c "$dir/access.log" >"$dir/access.log.gz"

common() {
  cat <<CFG
OUTPUT HTML
SEARCHQUERY ON
FAILURE ON
OUTFILE $dir/report.html
LOGFORMAT AUTO
SEARCHENGINE https://www.google.com/* q
SEARCHENGINE https://www.google.co.uk/* q
SEARCHENGINE https://www.bing.com/* q
SEARCHENGINE http://www.google.de/* q
CFG
}
{ common; echo "LOGFILE $dir/access.log"; } >"$dir/quorix.cfg"
{ common; echo "UNCOMPRESS *.gz \"gzip -dc\""; echo "LOGFILE $dir/access.log.gz"; } >"$dir/gzip.cfg"
# "exec gzip -dc" is no plain gzip form, so the command runs: the reading
# through gzip itself, to compare with the in-process one.
{ common; echo "UNCOMPRESS *.gz \"exec gzip -dc\""; echo "LOGFILE $dir/access.log.gz"; } >"$dir/gzip-command.cfg"

"$here/report_of_log.sh" "$dir/access.log" >"$dir/report.html"
echo "prepared $dir: $(wc -l <"$dir/access.log") lines"
