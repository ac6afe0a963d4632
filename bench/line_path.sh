#!/usr/bin/env bash
# line_path.sh BUILD RUN_DIR [ROUNDS]: the figures of the line path on a
# directory made by prepare_run_bench.sh, side by side with `wc -l` on the
# same logfile (the cost of reading it at all).
#
#   BUILD    a build with the benchmarks (cmake -DVANTREL_BENCH=ON), holding
#            vantrel and parse_only_bench
#   RUN_DIR  the directory prepare_run_bench.sh made (access.log, quorix.cfg)
#   ROUNDS   rounds of the three runs, one after the other (default 5)
#
# Each round runs `wc -l`, the parse alone (parse_only_bench) and the whole
# run, in that order, so that the machine's load falls alike on all three;
# the table gives the median wall time of each over the rounds, its ratio to
# `wc -l`, and the largest peak resident set size. With CALLGRIND=1 it also
# runs the parse alone and the whole run once each under
# `valgrind --tool=callgrind` and gives the instructions per logfile line
# (this takes about half a minute per million lines).
set -euo pipefail
# The figures of one reader: a logfile this large would otherwise be cut
# among several, and callgrind would count each of them.
export VANTREL_THREADS=1
build=$(cd "${1:?usage: line_path.sh BUILD RUN_DIR [ROUNDS]}" && pwd)
dir=$(cd "${2:?usage: line_path.sh BUILD RUN_DIR [ROUNDS]}" && pwd)
rounds=${3:-5}
log=$dir/access.log
cfg=$dir/quorix.cfg
lines=$(wc -l <"$log")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Appends "SECONDS KILOBYTES" of one run of the command to FILE.
timed() {  # file command...
  local file=$1
  shift
  /usr/bin/time -f "%e %M" -o "$scratch/one" "$@" >/dev/null 2>"$scratch/stderr" ||
    { cat "$scratch/stderr" >&2; exit 1; }
  cat "$scratch/one" >>"$file"
}

for ((round = 0; round < rounds; ++round)); do
  timed "$scratch/wc" wc -l "$log"
  timed "$scratch/parse" "$build/parse_only_bench" -G "+g$cfg"
  timed "$scratch/run" "$build/vantrel" -G "+g$cfg"
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
peak() { awk '$2 > m { m = $2 } END { printf "%.1f", m / 1024 }'; }

wc_median=$(cut -d' ' -f1 "$scratch/wc" | median)
printf '%d lines, %d rounds\n' "$lines" "$rounds"
printf '%-12s %10s %8s %10s\n' run "median s" "x wc -l" "peak MB"
for name in wc parse run; do
  m=$(cut -d' ' -f1 "$scratch/$name" | median)
  printf '%-12s %10s %8.1f %10s\n' "$name" "$m" "$(awk -v a="$m" -v b="$wc_median" 'BEGIN { print a / b }')" \
    "$(peak <"$scratch/$name")"
done

if [ "${CALLGRIND:-0}" = 1 ]; then
  for name in parse run; do
    program=$build/vantrel
    [ $name = parse ] && program=$build/parse_only_bench
    valgrind --tool=callgrind --callgrind-out-file="$scratch/cg.$name" "$program" -G "+g$cfg" \
      >/dev/null 2>"$scratch/cg.$name.err"
    total=$(sed -n 's/.*Collected : //p' "$scratch/cg.$name.err")
    printf '%-12s %10d instructions per line\n' "$name" $((total / lines))
  done
fi
