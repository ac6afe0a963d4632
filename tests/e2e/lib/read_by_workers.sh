# read_by_workers.sh CASE_DIR NAME...: for a case's check. Runs ./vantrel
# in the current directory with one reader, then with four readers and
# 64-byte chunks, and again at the default readers, each on a fresh copy of
# the case's report.html; every run must give the exit code, output, error
# stream and report of the first. In the runs with several readers each
# logfile NAME must have been read whole by a worker (the chunk-count file
# says so), so that a run reading everything in the main process fails;
# NAME@default only at the defaults (with 64-byte chunks a plain logfile
# whose format allows cuts is read in chunks instead). The defaults are
# held to it only with four CPUs or more: below that a compressed logfile
# is read by the main process.
set -u
case_dir=$1
shift
run() {  # name, then the environment
  local name=$1
  shift
  cp "$case_dir/report.html" report.html
  env "$@" ./vantrel >"$name.out" 2>"$name.err"
  echo "exit $?" >>"$name.out"
  sed -i -E 's/\[[0-9]{2}:[0-9]{2}:[0-9]{2}\]/[TIME]/' "$name.err"
  cp report.html "$name.html"
}
failed=0
unset VANTREL_THREADS VANTREL_CHUNK_BYTES VANTREL_CHUNK_COUNT_FILE
run one VANTREL_THREADS=1
for setting in "four VANTREL_THREADS=4 VANTREL_CHUNK_BYTES=64" "default"; do
  read -r name variables <<<"$setting"
  rm -f "$name.counts"
  # shellcheck disable=SC2086
  run "$name" $variables VANTREL_CHUNK_COUNT_FILE="$PWD/$name.counts"
  for part in out err html; do
    cmp -s "one.$part" "$name.$part" || {
      echo "$name readers: $part differs"
      diff "one.$part" "$name.$part" | head -20
      failed=1
    }
  done
  [ "$name" = default ] && [ "$(nproc)" -lt 4 ] && continue
  for logfile in "$@"; do
    case $logfile in
      *@default) [ "$name" = default ] || continue; logfile=${logfile%@default} ;;
    esac
    grep -qxF "1 ahead ./$logfile" "$name.counts" || {
      echo "$name readers: $logfile not read by a worker"
      cat "$name.counts" 2>/dev/null
      failed=1
    }
  done
done
rm -f one.* four.* default.*
exit $failed
