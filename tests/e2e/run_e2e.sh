#!/usr/bin/env bash
# run_e2e.sh BINARY CASES [CASE]: runs every end-to-end case, or only the
# folder CASE; each folder under CASES is one run of the real binary in a
# scratch directory. CTest runs each case on its own (ctest -R e2e.CASE).
#
# A case folder holds:
#   args             the command-line arguments, one per line (optional)
#   stdin            standard input for the run (optional; else empty)
#   setup            a bash script run in the scratch directory first (optional)
#   expected_stderr  the error stream, after scrubbing (optional)
#   expected_stdout  standard output, after scrubbing (optional)
#   expected_exit    the exit code (optional; default 0)
#   expected_files/  files that must exist in the scratch directory afterwards
#                    with exactly this content (optional)
#   check            a bash script run in the scratch directory afterwards;
#                    it fails the case by exiting non-zero (optional)
# Every other file of the folder is copied into the scratch directory, where
# ./vantrel links to the binary, so quorix.cfg beside it is the default file.
#
# Scrubbing: times in brackets become [TIME] or [START], the seconds of a
# summary line ("in 0.02 seconds") become [SECONDS], the scratch
# directory's path becomes $DIR, and the directory of the binary (where its
# lang/ files are) becomes $BIN.
set -u
binary=$(readlink -f "$1")
bindir=$(dirname "$binary")
cases=$(readlink -f "$2")
only=${3:-}
if [ -n "$only" ] && [ ! -d "$cases/$only" ]; then
  echo "no case $only in $cases"
  exit 1
fi
failed=0
passed=0

scrub() {
  sed -E -e "s#${scratch}#\$DIR#g" -e "s#${bindir}/#\$BIN/#g" \
         -e 's/\[[0-9]{2}:[0-9]{2}:[0-9]{2}\]/[TIME]/g' \
         -e 's/ in [0-9]+\.[0-9]{2} seconds$/ in [SECONDS] seconds/' \
         -e 's/\[[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\]/[START]/g'
}

compare() {  # label expected actual
  if ! diff -u "$2" "$3" >"$scratch.diff" 2>&1; then
    echo "  $1 differs:"
    sed 's/^/    /' "$scratch.diff" | head -40
    return 1
  fi
}

for case_dir in "$cases"/*/; do
  name=$(basename "$case_dir")
  [ -n "$only" ] && [ "$name" != "$only" ] && continue
  scratch=$(mktemp -d /tmp/vantrel-e2e-XXXXXX)
  chmod 755 "$scratch"
  for f in "$case_dir"* "$case_dir".[!.]*; do
    [ -e "$f" ] || continue
    case $(basename "$f") in
      args|stdin|setup|check|expected_*) ;;
      *) cp -a "$f" "$scratch"/ ;;
    esac
  done
  ln -s "$(readlink -f "$binary")" "$scratch/vantrel"
  args=()
  if [ -f "$case_dir/args" ]; then
    while IFS= read -r line || [ -n "$line" ]; do args+=("$line"); done <"$case_dir/args"
  fi
  input=/dev/null
  [ -f "$case_dir/stdin" ] && input="$case_dir/stdin"
  ok=1
  if [ -f "$case_dir/setup" ]; then
    (cd "$scratch" && bash "$(readlink -f "$case_dir/setup")") || { echo "  setup failed"; ok=0; }
  fi
  (cd "$scratch" && ./vantrel "${args[@]}" <"$input" >"$scratch.out" 2>"$scratch.err")
  code=$?
  expected_code=0
  [ -f "$case_dir/expected_exit" ] && expected_code=$(tr -d '[:space:]' <"$case_dir/expected_exit")
  [ "$code" = "$expected_code" ] || { echo "  exit code $code, expected $expected_code"; ok=0; }
  if [ -f "$case_dir/expected_stderr" ]; then
    scrub <"$scratch.err" >"$scratch.err.scrubbed"
    compare "error stream" "$case_dir/expected_stderr" "$scratch.err.scrubbed" || ok=0
  fi
  if [ -f "$case_dir/expected_stdout" ]; then
    scrub <"$scratch.out" >"$scratch.out.scrubbed"
    compare "standard output" "$case_dir/expected_stdout" "$scratch.out.scrubbed" || ok=0
  fi
  if [ -d "$case_dir/expected_files" ]; then
    for f in "$case_dir/expected_files"/*; do
      compare "file $(basename "$f")" "$f" "$scratch/$(basename "$f")" || ok=0
    done
  fi
  if [ -f "$case_dir/check" ]; then
    (cd "$scratch" && bash "$(readlink -f "$case_dir/check")") || { echo "  check failed"; ok=0; }
  fi
  if [ $ok = 1 ]; then
    passed=$((passed + 1))
  else
    echo "FAILED: $name"
    failed=$((failed + 1))
  fi
  chmod -R u+w "$scratch" 2>/dev/null
  rm -rf "$scratch" "$scratch".*
done
echo "$passed passed, $failed failed"
[ $failed = 0 ]
