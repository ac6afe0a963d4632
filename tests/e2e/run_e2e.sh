#!/usr/bin/env bash
# run_e2e.sh BINARY CASES [CASE]: runs every end-to-end case, or only the
# folder CASE; each folder under CASES is one run of the real binary in a
# scratch directory. CTest runs each case on its own (ctest -R e2e.CASE).
#
# A case folder holds:
#   args             the command-line arguments, one per line (optional)
#   stdin            standard input for the run (optional; else empty)
#   env              NAME=VALUE lines, the program's environment for the
#                    run besides the runner's own (optional)
#   setup            a bash script run in the scratch directory first (optional)
#   expected_stderr  the error stream, after scrubbing (optional)
#   expected_stdout  standard output, after scrubbing (optional)
#   expected_exit    the exit code (optional; default 0)
#   expected_files/  files that must exist in the scratch directory afterwards
#                    with exactly this content (optional)
#   check            a bash script run in the scratch directory afterwards;
#                    it fails the case by exiting non-zero (optional)
#   unsteady_files   names of files that differ from run to run (a log that
#                    a process started by setup goes on writing), left out
#                    when the two runs below are compared (optional)
# Every other file of the folder is copied into the scratch directory, where
# ./vantrel links to the binary, so quorix.cfg beside it is the default file.
#
# Every case runs first with VANTREL_THREADS=1, every logfile read by the
# main process alone, then with VANTREL_THREADS=4 and VANTREL_CHUNK_BYTES=64,
# so that a logfile of a few lines is read in chunks by several readers. A
# case whose second run read two or more logfiles, or whose scratch
# directory holds a file above the default threshold of 4 MB, runs a third
# time at the defaults (neither variable set), where small logfiles are read
# ahead whole and a large one is shared among the CPUs. Every run must give
# the same exit code, output, error stream and files as the first. In the
# second run VANTREL_CHUNK_COUNT_FILE names a file (outside the scratch
# directory) where the program notes how many chunks each logfile it opened
# was read in, one line a logfile; that is how the runner counts them.
# E2E_THREADS and E2E_CHUNK_BYTES change the second run's 4 and 64, for
# trying other cuts by hand. The variables are cleared first, so that the
# caller's environment changes none of the runs.
#
# With E2E_UPDATE=1 (scripts/update-expected) the first run's outputs become
# the case's expected ones before they are compared: expected_stderr and
# expected_stdout where the case has one or the run wrote something,
# expected_exit where it has one or the code is not 0, and each file already
# in expected_files/. The second run is then held to them.
#
# For a binary that this machine cannot run itself (a cross build run
# under an emulator):
#   E2E_LAUNCHER  a program that ./vantrel links to in the binary's place,
#                 and that starts the binary with the same name and
#                 arguments
#   E2E_ONCE=1    each case has its first run only (one reader)
#   E2E_SKIP      a file of cases not to run, one a line: the case's name,
#                 then why; the runner says "skipped CASE: WHY"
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
skipped=0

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

unsteady_left_out() {  # case_dir: filters md5sum lines
  if [ -f "$1/unsteady_files" ]; then
    grep -vFf <(sed 's#^#  ./#' "$1/unsteady_files")
  else
    cat
  fi
}

snapshot() {
  (cd "$scratch" && find . -path ./vantrel -prune -o -type f -print0 | sort -z | xargs -0r md5sum | sort)
}

skip_reason() {  # name: the reason the case is not run here, if it is not
  [ -n "${E2E_SKIP:-}" ] || return 1
  awk -v name="$1" '$1 == name { $1 = ""; sub(/^ +/, ""); print; found = 1 } END { exit !found }' "$E2E_SKIP"
}

# One run of the case in a fresh scratch directory, its outputs compared
# with the expected ones; the scratch directory is left for the caller.
run_case() {  # case_dir label
  local case_dir=$1 label=$2 f code expected_code
  scratch=$(mktemp -d /tmp/vantrel-e2e-XXXXXX)
  chmod 755 "$scratch"
  for f in "$case_dir"* "$case_dir".[!.]*; do
    [ -e "$f" ] || continue
    case $(basename "$f") in
      args|stdin|env|setup|check|expected_*|unsteady_files) ;;
      *) cp -a "$f" "$scratch"/ ;;
    esac
  done
  ln -s "$(readlink -f "${E2E_LAUNCHER:-$binary}")" "$scratch/vantrel"
  args=()
  if [ -f "$case_dir/args" ]; then
    while IFS= read -r line || [ -n "$line" ]; do args+=("$line"); done <"$case_dir/args"
  fi
  settings=()
  if [ -f "$case_dir/env" ]; then
    while IFS= read -r line || [ -n "$line" ]; do settings+=("$line"); done <"$case_dir/env"
  fi
  input=/dev/null
  [ -f "$case_dir/stdin" ] && input="$case_dir/stdin"
  if [ -f "$case_dir/setup" ]; then
    (cd "$scratch" && bash "$(readlink -f "$case_dir/setup")") || { echo "  $label: setup failed"; ok=0; }
  fi
  snapshot >"$scratch.before"
  (cd "$scratch" && env "${settings[@]}" ./vantrel "${args[@]}" <"$input" >"$scratch.out" 2>"$scratch.err")
  code=$?
  echo "$code" >"$scratch.code"
  scrub <"$scratch.err" >"$scratch.err.scrubbed"
  scrub <"$scratch.out" >"$scratch.out.scrubbed"
  [ "${E2E_UPDATE:-0}" = 1 ] && [ "$label" = "one reader" ] && update_expected "$case_dir"
  expected_code=0
  [ -f "$case_dir/expected_exit" ] && expected_code=$(tr -d '[:space:]' <"$case_dir/expected_exit")
  [ "$code" = "$expected_code" ] || { echo "  $label: exit code $code, expected $expected_code"; ok=0; }
  if [ -f "$case_dir/expected_stderr" ]; then
    compare "$label: error stream" "$case_dir/expected_stderr" "$scratch.err.scrubbed" || ok=0
  fi
  if [ -f "$case_dir/expected_stdout" ]; then
    compare "$label: standard output" "$case_dir/expected_stdout" "$scratch.out.scrubbed" || ok=0
  fi
  if [ -d "$case_dir/expected_files" ]; then
    for f in "$case_dir/expected_files"/*; do
      compare "$label: file $(basename "$f")" "$f" "$scratch/$(basename "$f")" || ok=0
    done
  fi
  # The files the run wrote or changed, before a check adds its own; the
  # process ids that helpers note (*.pid, *.pids) differ from run to run,
  # and so do the files a case names in unsteady_files.
  snapshot | comm -13 "$scratch.before" - | grep -Ev '\.pids?$' | unsteady_left_out "$case_dir" >"$scratch.files"
  if [ -f "$case_dir/check" ]; then
    (cd "$scratch" && bash "$(readlink -f "$case_dir/check")") || { echo "  $label: check failed"; ok=0; }
  fi
}

update_expected() {  # case_dir
  local case_dir=$1 f
  if [ -f "$case_dir/expected_stderr" ] || [ -s "$scratch.err.scrubbed" ]; then
    cp "$scratch.err.scrubbed" "$case_dir/expected_stderr"
  fi
  if [ -f "$case_dir/expected_stdout" ] || [ -s "$scratch.out.scrubbed" ]; then
    cp "$scratch.out.scrubbed" "$case_dir/expected_stdout"
  fi
  if [ -f "$case_dir/expected_exit" ] || [ "$(cat "$scratch.code")" != 0 ]; then
    cp "$scratch.code" "$case_dir/expected_exit"
  fi
  for f in "$case_dir/expected_files"/*; do
    [ -f "$f" ] && [ -f "$scratch/$(basename "$f")" ] && cp "$scratch/$(basename "$f")" "$f"
  done
  return 0
}

remove_scratch() {
  chmod -R u+w "$1" 2>/dev/null
  rm -rf "$1" "$1".*
}

# One run of the case with these variables exported to it (its setup and
# check included), and only these.
run_with() {  # case_dir label [NAME=VALUE...]
  local case_dir=$1 label=$2 setting
  shift 2
  for setting in "$@"; do export "$setting"; done
  run_case "$case_dir" "$label"
  for setting in "$@"; do unset "${setting%%=*}"; done
}

# Whether a run gave what the first gave: exit code, output, error stream,
# and the files it wrote.
same_as_first() {  # first_scratch label
  local part
  for part in code out.scrubbed err.scrubbed files; do
    sed "s#${scratch}#${1}#g" "$scratch.$part" >"$scratch.$part.same"
    compare "$2 against one: $part" "$1.$part" "$scratch.$part.same" || ok=0
  done
}

# Whether the defaults choose a way of reading that the first two runs did
# not: several logfiles (read ahead whole by workers) or one above the
# threshold (shared among the CPUs in large chunks).
reads_differently_by_default() {  # first_scratch
  local logfiles=0
  [ -f "$1.chunks" ] && logfiles=$(wc -l <"$1.chunks")
  [ "$logfiles" -ge 2 ] || [ -n "$(find "$1" -type f -size +4194304c -print -quit)" ]
}

# The runs after the first, each held to what the first gave.
later_runs() {  # case_dir first_scratch
  local case_dir=$1 first=$2
  # Chunks small enough for the cuts to fall inside the case's few lines.
  # The check of a case may look at the chunk counts.
  run_with "$case_dir" "four readers" VANTREL_THREADS="${E2E_THREADS:-4}" VANTREL_CHUNK_BYTES="${E2E_CHUNK_BYTES:-64}" \
    VANTREL_CHUNK_COUNT_FILE="$first.chunks"
  same_as_first "$first" "four readers"
  remove_scratch "$scratch"
  if reads_differently_by_default "$first"; then
    run_with "$case_dir" "default readers"
    same_as_first "$first" "default readers"
    remove_scratch "$scratch"
  fi
}

unset VANTREL_THREADS VANTREL_CHUNK_BYTES VANTREL_CHUNK_COUNT_FILE
for case_dir in "$cases"/*/; do
  name=$(basename "$case_dir")
  [ -n "$only" ] && [ "$name" != "$only" ] && continue
  if reason=$(skip_reason "$name"); then
    echo "skipped $name: $reason"
    skipped=$((skipped + 1))
    continue
  fi
  ok=1
  run_with "$case_dir" "one reader" VANTREL_THREADS=1
  first=$scratch
  [ -n "${E2E_ONCE:-}" ] || later_runs "$case_dir" "$first"
  remove_scratch "$first"
  if [ $ok = 1 ]; then
    passed=$((passed + 1))
  else
    echo "FAILED: $name"
    failed=$((failed + 1))
  fi
done
echo "$passed passed, $failed failed$([ $skipped = 0 ] || echo ", $skipped skipped")"
[ $failed = 0 ]
