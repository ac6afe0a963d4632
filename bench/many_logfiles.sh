#!/usr/bin/env bash
# many_logfiles.sh BINARY DIR [FILES [LINES [RUNS]]]: the standard whole
# run over FILES small logfiles of LINES lines each (default 1000 of 1000),
# read as COMBINED (so that they may be read ahead), cut from the
# generated combined log of a directory that
# prepare_run_bench.sh set up with FILES * LINES lines, with one reader
# (VANTREL_THREADS=1) and with the default readers, each on every CPU and
# on two (taskset -c 0,1), alternating round by round (RUNS rounds,
# default 11) after a warm-up round. Prints the median wall seconds of
# each and its ratio to one reader on the same CPUs.
set -euo pipefail
binary=$(readlink -f "${1:?usage: many_logfiles.sh BINARY DIR [FILES [LINES [RUNS]]]}")
dir=$(cd "${2:?usage: many_logfiles.sh BINARY DIR [FILES [LINES [RUNS]]]}" && pwd)
files=${3:-1000}
lines=${4:-1000}
runs=${5:-11}
parts=$dir/parts-$files-$lines
if [ ! -d "$parts" ]; then
  mkdir "$parts"
  head -n $((files * lines)) "$dir/access.log" | split -l "$lines" -d -a 6 --additional-suffix=.log - "$parts/part-"
fi
grep -v -e "^LOGFILE" -e "^LOGFORMAT" "$dir/quorix.cfg" >"$parts.cfg"
echo "LOGFORMAT COMBINED" >>"$parts.cfg"
echo "LOGFILE $parts/part-*.log" >>"$parts.cfg"
cp "$dir/report.html" "$dir/report.bench-original"
trap 'cp "$dir/report.bench-original" "$dir/report.html"' EXIT

labels=("1 reader" "default readers" "1 reader, 2 CPUs" "default, 2 CPUs")
command_of() {  # index
  case $1 in
    0) echo "env VANTREL_THREADS=1 $binary -G +g$parts.cfg" ;;
    1) echo "$binary -G +g$parts.cfg" ;;
    2) echo "taskset -c 0,1 env VANTREL_THREADS=1 $binary -G +g$parts.cfg" ;;
    3) echo "taskset -c 0,1 $binary -G +g$parts.cfg" ;;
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
for i in "${!labels[@]}"; do $(command_of "$i") >/dev/null 2>&1; done
for round in $(seq "$runs"); do
  for i in "${!labels[@]}"; do
    # shellcheck disable=SC2046
    times[$i]+="$(seconds $(command_of "$i")) "
  done
done

echo "machine: $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg); $runs alternating rounds; $files logfiles of $lines lines"
printf '%-18s %9s %14s\n' "run" "median s" "x one reader"
for i in "${!labels[@]}"; do
  m=$(echo "${times[$i]}" | tr ' ' '\n' | grep . | median)
  base=$(echo "${times[$(( i / 2 * 2 ))]}" | tr ' ' '\n' | grep . | median)
  printf '%-18s %9s %14s\n' "${labels[$i]}" "$m" "$(awk -v m="$m" -v b="$base" 'BEGIN { printf "%.2f", m / b }')"
done
