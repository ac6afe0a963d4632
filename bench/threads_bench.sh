#!/usr/bin/env bash
# threads_bench.sh BINARY DIR [RUNS]: the standard whole run of DIR (set up
# by prepare_run_bench.sh) at 1, 2, 4 and 8 readers (VANTREL_THREADS), on
# two CPUs with the default number of readers (taskset -c 0,1) and with
# one reader on the same two (a shared machine may keep them busier than
# the others), and `wc -l` on the same logfile, alternating round by round
# (RUNS rounds, default 11) on a warm page cache. Prints the median wall seconds of each, its
# ratio to `wc -l`, the peak resident set of the run's largest process, and
# the workers' resident sets added up at their highest.
set -euo pipefail
binary=$(readlink -f "${1:?usage: threads_bench.sh BINARY DIR [RUNS]}")
dir=$(cd "${2:?usage: threads_bench.sh BINARY DIR [RUNS]}" && pwd)
runs=${3:-11}
log=$dir/access.log
cp "$dir/report.html" "$dir/report.bench-original"
trap 'cp "$dir/report.bench-original" "$dir/report.html"' EXIT

labels=("wc -l" "1 reader" "2 readers" "4 readers" "8 readers" "taskset -c 0,1" "1 reader, 0,1")
command_of() {  # index
  case $1 in
    0) echo "wc -l $log" ;;
    1) echo "env VANTREL_THREADS=1 $binary -G +g$dir/quorix.cfg" ;;
    2) echo "env VANTREL_THREADS=2 $binary -G +g$dir/quorix.cfg" ;;
    3) echo "env VANTREL_THREADS=4 $binary -G +g$dir/quorix.cfg" ;;
    4) echo "env VANTREL_THREADS=8 $binary -G +g$dir/quorix.cfg" ;;
    5) echo "taskset -c 0,1 $binary -G +g$dir/quorix.cfg" ;;
    6) echo "taskset -c 0,1 env VANTREL_THREADS=1 $binary -G +g$dir/quorix.cfg" ;;
  esac
}

seconds() {  # command...: wall seconds of one run, to the millisecond
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.3f\n", ns / 1e9 }'
}

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

declare -A times
# A warm-up round brings the file into the page cache.
for i in "${!labels[@]}"; do $(command_of "$i") >/dev/null 2>&1; done
for round in $(seq "$runs"); do
  for i in "${!labels[@]}"; do
    # shellcheck disable=SC2046
    times[$i]+="$(seconds $(command_of "$i")) "
  done
done

# The sum of the workers' resident sets at its highest, sampled while the
# run lasts (they share the main process's pages until they write them,
# so this counts those shared pages in each of them again).
workers_rss() {  # command...
  "$@" >/dev/null 2>&1 &
  local pid=$! top=0 sum
  while kill -0 "$pid" 2>/dev/null; do
    sum=$(ps -o rss= --ppid "$pid" 2>/dev/null | awk '{ n += $1 } END { print n + 0 }')
    [ "$sum" -gt "$top" ] && top=$sum
    sleep 0.002
  done
  wait "$pid" || true
  echo "$top"
}

echo "machine: $(nproc) CPUs; $runs alternating rounds; $(wc -l <"$log") lines, $(stat -c %s "$log") bytes"
wc_median=$(echo "${times[0]}" | tr ' ' '\n' | grep . | median)
printf '%-16s %9s %8s %12s %15s\n' "run" "median s" "x wc -l" "peak RSS KB" "workers' RSS KB"
for i in "${!labels[@]}"; do
  m=$(echo "${times[$i]}" | tr ' ' '\n' | grep . | median)
  ratio=$(awk -v m="$m" -v w="$wc_median" 'BEGIN { printf "%.2f", m / w }')
  # The largest resident set of the run's processes (GNU time).
  /usr/bin/time -o "$dir/bench.rss" -f '%M' $(command_of "$i") >/dev/null 2>&1
  rss=$(tail -n 1 "$dir/bench.rss")
  workers=-
  [ "$i" -ge 2 ] && [ "$i" -le 5 ] && workers=$(workers_rss $(command_of "$i"))
  printf '%-16s %9s %8s %12s %15s\n' "${labels[$i]}" "$m" "$ratio" "$rss" "$workers"
done
rm -f "$dir/bench.rss"
