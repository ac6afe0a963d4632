#!/usr/bin/env bash
# update_expected_test.sh BINARY CASES: the runner's update mode (E2E_UPDATE,
# as scripts/update-expected uses it) gives back a case's expected files
# exactly: copies of two cases whose expectations were spoilt (the error
# stream, standard output, the exit code and the expected files) come out
# of one updating run the same as the originals, with no file added.
set -eu
binary=$(readlink -f "$1")
cases=$(readlink -f "$2")
here=$(dirname "$(readlink -f "$0")")
tmp=$(mktemp -d /tmp/vantrel-update-XXXXXX)
trap 'rm -rf "$tmp"' EXIT

mkdir "$tmp/cases"
for name in links_list_missing ux_dry_run; do
  cp -a "$cases/$name" "$tmp/cases/"
  spoilt=$tmp/cases/$name
  rm -f "$spoilt/expected_exit"
  for f in "$spoilt"/expected_stderr "$spoilt"/expected_stdout "$spoilt"/expected_files/*; do
    [ -f "$f" ] && echo spoilt >"$f"
  done
done
E2E_UPDATE=1 "$here/run_e2e.sh" "$binary" "$tmp/cases" >"$tmp/run.txt" 2>&1 || { cat "$tmp/run.txt"; exit 1; }
for name in links_list_missing ux_dry_run; do
  diff -r "$cases/$name" "$tmp/cases/$name" || { echo "FAILED: $name not given back as it was"; exit 1; }
done
echo "update mode: passed"
