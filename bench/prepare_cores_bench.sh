#!/usr/bin/env bash
# prepare_cores_bench.sh [DIR [SET...]]: sets up under DIR (default
# /tmp/vantrel-cores) the logfiles of cores_bench.sh, each set in a folder
# of its own with the standard configuration for it (SEARCHENGINE rules for
# the generator's four engines, both reports on, OUTFILE the folder's
# report.html, listing the 30 commonest search terms and failed files of
# its logfiles). A set already made is kept: its folder holds .ready once
# it is complete, so an interrupted one is made again. The sets (all of
# them when none is named):
#
#   plain-1m   prepare_run_bench.sh with 1,000,000 lines: access.log (215
#              MB), access.log.gz, quorix.cfg (LOGFORMAT AUTO), gzip.cfg
#              (the .gz inflated in-process)
#   plain-10m  the same with 10,000,000 lines (2.2 GB, 0.3 GB gzipped)
#   rotated    8 logs of 250,000 lines as logrotate leaves them,
#              access.log.2.gz (newest) to access.log.9.gz (oldest), read
#              through UNCOMPRESS *.gz "gzip -dc"
#   w3         100 daily W3 extended logs of 20,000 lines whose #Fields
#              change twice (gen_w3_logs.sh), LOGFORMAT EXTENDED
#   small      1,000 logfiles of 1,000 lines cut from plain-1m's log, under
#              LOGFORMAT AUTO (auto.cfg) and LOGFORMAT COMBINED
#              (combined.cfg)
set -euo pipefail
dir=${1:-/tmp/vantrel-cores}
shift || true
sets=("$@")
[ ${#sets[@]} -gt 0 ] || sets=(plain-1m plain-10m rotated w3 small)
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

# The standard configuration of plain-1m without its logfile, format and
# report, for the sets to add their own.
standard() {
  grep -v -e '^LOGFILE' -e '^LOGFORMAT' -e '^OUTFILE' "$dir/plain-1m/quorix.cfg"
}

make_plain() {  # folder lines
  "$here/prepare_run_bench.sh" "$dir/$1" "$2"
}

make_rotated() {
  local set=$dir/rotated n
  mkdir -p "$set"
  "$here/gen_combined_log.sh" 2000000 2 >"$set/all.log"
  "$here/report_of_log.sh" "$set/all.log" >"$set/report.html"
  split -l 250000 -d -a 1 "$set/all.log" "$set/part-"
  rm "$set/all.log"
  # The oldest lines go to the highest number, as logrotate numbers them.
  for n in 0 1 2 3 4 5 6 7; do
    gzip -c "$set/part-$n" >"$set/access.log.$((9 - n)).gz"
    rm "$set/part-$n"
  done
  {
    standard
    echo "OUTFILE $set/report.html"
    echo "LOGFORMAT AUTO"
    echo 'UNCOMPRESS *.gz "gzip -dc"'
    echo "LOGFILE $set/access.log.*.gz"
  } >"$set/quorix.cfg"
}

make_w3() {
  local set=$dir/w3
  mkdir -p "$set"
  "$here/gen_combined_log.sh" 2000000 3 >"$set/all.log"
  "$here/report_of_log.sh" "$set/all.log" >"$set/report.html"
  "$here/gen_w3_logs.sh" "$set" 100 20000 <"$set/all.log"
  rm "$set/all.log"
  {
    standard
    echo "OUTFILE $set/report.html"
    echo "LOGFORMAT EXTENDED"
    echo "LOGFILE $set/u_ex*.log"
  } >"$set/quorix.cfg"
}

make_small() {
  local set=$dir/small format
  mkdir -p "$set"
  split -l 1000 -d -a 4 --additional-suffix=.log "$dir/plain-1m/access.log" "$set/access-"
  cp "$dir/plain-1m/report.html" "$set/report.html"
  for format in auto combined; do
    {
      standard
      echo "OUTFILE $set/report.html"
      echo "LOGFORMAT ${format^^}"
      echo "LOGFILE $set/access-*.log"
    } >"$set/$format.cfg"
  done
}

ready() { [ -e "$dir/$1/.ready" ]; }

for set in "${sets[@]}"; do
  # Every other set takes its configuration, and small its lines, from plain-1m.
  if [ "$set" != plain-1m ] && ! ready plain-1m; then
    rm -rf "$dir/plain-1m"
    make_plain plain-1m 1000000
    touch "$dir/plain-1m/.ready"
  fi
  ready "$set" && continue
  rm -rf "${dir:?}/$set"
  case $set in
    plain-1m) make_plain plain-1m 1000000 ;;
    plain-10m) make_plain plain-10m 10000000 ;;
    rotated) make_rotated ;;
    w3) make_w3 ;;
    small) make_small ;;
    *) echo "prepare_cores_bench.sh: no set $set" >&2; exit 2 ;;
  esac
  touch "$dir/$set/.ready"
  echo "prepared $dir/$set"
done
