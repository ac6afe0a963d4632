#!/usr/bin/env bash
# report_rewrite.sh BINARY [BASELINE [ITEMS [ROUNDS]]]: the time and the
# peak memory of rewriting big reports, side by side with a baseline build.
#
#   BINARY    the program to measure (build/vantrel)
#   BASELINE  the program to compare it with, for example a build of an
#             earlier commit; "-" or none for BINARY alone
#   ITEMS     search terms, and as many failed files, listed (default 1000000)
#   ROUNDS    rounds (default 5)
#
# Three reports made by gen_report_run.sh, each ITEMS search terms and ITEMS
# failed files: "few" links one item in sixteen (each search term to a page
# of its own); "all" links every item, into a site of 10,000 pages and
# 1,000 referring pages; "all-own" links every item, each search term to a
# page of its own. Each round runs, for each report, BINARY then BASELINE,
# one after the other and with one reader, on the report as made (restored
# before every run), so that the machine's load falls alike on both. The
# table gives for each the median CPU seconds (user plus system) and wall
# seconds, BINARY's CPU time over BASELINE's, and the largest peak resident
# set size beside the bound the rewrite is held to: twice the report's size
# plus 10 MB.
set -euo pipefail
usage="usage: report_rewrite.sh BINARY [BASELINE [ITEMS [ROUNDS]]]"
binary=$(readlink -f "${1:?$usage}")
baseline=${2:--}
[ "$baseline" = - ] || baseline=$(readlink -f "$baseline")
items=${3:-1000000}
rounds=${4:-5}
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export VANTREL_THREADS=1

reports="few all all-own"
"$here/gen_report_run.sh" "$scratch/few" "$items" 16
"$here/gen_report_run.sh" "$scratch/all" "$items" 1 10000
"$here/gen_report_run.sh" "$scratch/all-own" "$items" 1
programs="new"
[ "$baseline" = - ] || programs="new old"
# The program finds quorix.cfg and report.html beside itself.
for report in $reports; do
  ln -s "$binary" "$scratch/$report/new"
  [ "$baseline" = - ] || ln -s "$baseline" "$scratch/$report/old"
done

# Appends "CPU WALL KILOBYTES" of one run of PROGRAM (new or old) on REPORT to FILE.
timed() {  # file report program
  local file=$1 dir=$scratch/$2
  cp "$dir/report.html.orig" "$dir/report.html"
  (cd "$dir" && /usr/bin/time -f "%U %S %e %M" -o "$scratch/one" "./$3" >/dev/null 2>"$scratch/err") ||
    { cat "$scratch/err" >&2; exit 1; }
  awk '{ print $1 + $2, $3, $4 }' "$scratch/one" >>"$file"
}

for ((round = 0; round < rounds; ++round)); do
  for report in $reports; do
    for program in $programs; do timed "$scratch/$report.$program" "$report" "$program"; done
  done
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
printf '%d search terms and %d failed files, %d rounds\n' "$items" "$items" "$rounds"
printf '%-8s %-4s %8s %8s %8s %9s %9s\n' report run "CPU s" "wall s" "x old" "peak MB" "bound MB"
for report in $reports; do
  size=$(stat -c %s "$scratch/$report/report.html.orig")
  old_cpu=
  [ "$baseline" = - ] || old_cpu=$(cut -d' ' -f1 "$scratch/$report.old" | median)
  for program in $programs; do
    file=$scratch/$report.$program
    cpu=$(cut -d' ' -f1 "$file" | median)
    wall=$(cut -d' ' -f2 "$file" | median)
    ratio=-
    [ -z "$old_cpu" ] || ratio=$(awk -v a="$cpu" -v b="$old_cpu" 'BEGIN { printf "%.2f", a / b }')
    peak=$(awk '$3 > m { m = $3 } END { printf "%.1f", m / 1024 }' "$file")
    printf '%-8s %-4s %8s %8s %8s %9s %9.1f\n' "$report" "$program" "$cpu" "$wall" "$ratio" "$peak" \
      "$(awk -v s="$size" 'BEGIN { print (2 * s + 10485760) / 1048576 }')"
  done
done
