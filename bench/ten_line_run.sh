#!/usr/bin/env bash
# ten_line_run.sh BINARY [LINES]: the instructions of a whole run on a tiny
# logfile, which are nearly all start-up: the program loaded, the defaults,
# the configuration, the language and domains files, the report's items
# collected, the lines read, the report rewritten.
#
#   BINARY  the program (build/vantrel), with its lang/ beside it
#   LINES   the logfile's lines (default 10)
#
# Sets up a scratch directory with prepare_run_bench.sh (the standard
# configuration, both reports on), runs BINARY there once with one reader
# under `valgrind --tool=callgrind`, and prints the instructions of the whole
# run and of its steps, each with everything it calls (the loader's
# `_dl_start` links the shared libraries before `main`).
# The count is the same from one run to the next whatever the machine's load.
set -euo pipefail
binary=$(readlink -f "${1:?usage: ten_line_run.sh BINARY [LINES]}")
lines=${2:-10}
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$here/prepare_run_bench.sh" "$scratch" "$lines" >/dev/null
VANTREL_THREADS=1 valgrind --tool=callgrind --callgrind-out-file="$scratch/callgrind.out" \
  "$binary" -G "+g$scratch/quorix.cfg" >/dev/null 2>"$scratch/callgrind.err" ||
  { cat "$scratch/callgrind.err" >&2; exit 1; }
total=$(sed -n 's/.*Collected : //p' "$scratch/callgrind.err")
printf '%d lines: %d instructions in all\n' "$lines" "$total"
# Where they go: the loader, then the steps of the run (each with all it calls).
callgrind_annotate --inclusive=yes "$scratch/callgrind.out" 2>/dev/null >"$scratch/inclusive.txt"
for step in _dl_start make_defaults read_command_line check_settings prepare_run read_language_file \
  read_domains_file collect_pass run_main_sequence rewrite_pass; do
  awk -v step="$step" '$0 ~ ":" step "[(]" || ($0 ~ step && step == "_dl_start") {
    gsub(/,/, "", $1); printf "  %-20s %10d\n", step, $1; exit }' "$scratch/inclusive.txt"
done
