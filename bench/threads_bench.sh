#!/usr/bin/env bash
# threads_bench.sh BINARY DIR [RUNS]: the standard whole run of DIR (set up
# by prepare_run_bench.sh) at 1, 2, 4 and 8 readers (VANTREL_THREADS), on
# two CPUs with the default number of readers (taskset -c 0,1), and `wc -l`
# on the same logfile, alternating round by round (RUNS rounds, default
# 11) on a warm page cache. Prints the median wall seconds of each, its
# ratio to `wc -l`, and the peak resident set size of the main process
# (workers are separate processes; their own peak is printed beside it).
set -euo pipefail
binary=$(readlink -f "${1:?usage: threads_bench.sh BINARY DIR [RUNS]}")
dir=$(cd "${2:?usage: threads_bench.sh BINARY DIR [RUNS]}" && pwd)
runs=${3:-11}
log=$dir/access.log
cp "$dir/report.html" "$dir/report.bench-original"
trap 'cp "$dir/report.bench-original" "$dir/report.html"' EXIT

labels=("wc -l" "1 reader" "2 readers" "4 readers" "8 readers" "taskset -c 0,1")
command_of() {  # index
  case $1 in
    0) echo "wc -l $log" ;;
    1) echo "env VANTREL_THREADS=1 $binary -G +g$dir/quorix.cfg" ;;
    2) echo "env VANTREL_THREADS=2 $binary -G +g$dir/quorix.cfg" ;;
    3) echo "env VANTREL_THREADS=4 $binary -G +g$dir/quorix.cfg" ;;
    4) echo "env VANTREL_THREADS=8 $binary -G +g$dir/quorix.cfg" ;;
    5) echo "taskset -c 0,1 $binary -G +g$dir/quorix.cfg" ;;
  esac
}

seconds() {  # command...: wall seconds of one run
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo "scale=4; ($end - $start) / 1000000000" | bc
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

echo "machine: $(nproc) CPUs; $runs alternating rounds; $(wc -l <"$log") lines, $(stat -c %s "$log") bytes"
wc_median=$(echo "${times[0]}" | tr ' ' '\n' | grep . | median)
printf '%-16s %8s %8s %12s %14s\n' "run" "median s" "x wc -l" "peak RSS KB" "worker RSS KB"
for i in "${!labels[@]}"; do
  m=$(echo "${times[$i]}" | tr ' ' '\n' | grep . | median)
  ratio=$(echo "scale=2; $m / $wc_median" | bc)
  rss=$( { /usr/bin/time -f '%M' $(command_of "$i") >/dev/null 2>/dev/null; } 2>&1 | tail -1)
  worker=-
  if [ "$i" -ge 2 ]; then
    # The largest worker's peak, from the kernel's account of reaped children.
    worker=$(python3 -c '
import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' $(command_of "$i"))
  fi
  printf '%-16s %8s %8s %12s %14s\n' "${labels[$i]}" "$m" "$ratio" "$rss" "$worker"
done
