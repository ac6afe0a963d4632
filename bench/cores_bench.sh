#!/usr/bin/env bash
# cores_bench.sh BINARY [DIR [ROUNDS]]: whole runs on every core for each
# kind of logfile a site keeps, each beside its baseline on the same files.
# The logfiles are made once under DIR (default /tmp/vantrel-cores) by
# prepare_cores_bench.sh and kept there for later runs. BENCHES names the
# benchmarks to run, in order (default all of them):
#
#   rotated         8 rotated .gz logs of 250,000 combined lines: the
#                   default readers against `igzip -dc` of the 8 files one
#                   after another
#   gz-1m           one .gz of 1,000,000 lines: the default readers against
#                   `igzip -dc` of it
#   w3              100 daily W3 extended logs of 20,000 lines with changing
#                   #Fields: 8 readers against one
#   small-auto      1,000 combined logfiles of 1,000 lines under LOGFORMAT
#   small-combined  AUTO and under LOGFORMAT COMBINED: the default readers
#                   against one
#   plain-1m        the plain logs of 1,000,000 and 10,000,000 lines: the
#   plain-10m       default readers against `wc -l`
#
# Each benchmark runs, after a round that fills the page cache, ROUNDS
# rounds (default 7) of: the baseline (where it is not one reader), the
# readers measured, one reader (VANTREL_THREADS=1), and the default readers
# and one reader both on two CPUs (taskset -c 0,1); the baseline and the
# program thus alternate on the same files under the same load. Then
# MEMORY_ROUNDS rounds (default 3) of the four vantrel runs under
# pss_peak.sh, which adds up the proportional set size of the run's whole
# process tree (workers and decompressors too) every 2 ms; the highest of
# each is held against the one-reader peak plus 4 MB for each reader seen
# at once. It prints the median wall time of each run, the ratios the
# targets are set on with the targets beside them, and at the end all the
# targets in one table.
set -euo pipefail
export LC_ALL=C
usage="usage: cores_bench.sh BINARY [DIR [ROUNDS]]"
binary=$(readlink -f "${1:?$usage}")
dir=${2:-/tmp/vantrel-cores}
rounds=${3:-7}
memory_rounds=${MEMORY_ROUNDS:-3}
read -r -a benches <<<"${BENCHES:-rotated gz-1m w3 small-auto small-combined plain-1m plain-10m}"
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

set_of() {  # benchmark
  case $1 in
    gz-1m | plain-1m) echo plain-1m ;;
    small-*) echo small ;;
    *) echo "$1" ;;
  esac
}
sets=()
for bench in "${benches[@]}"; do sets+=("$(set_of "$bench")"); done
"$here/prepare_cores_bench.sh" "$dir" "${sets[@]}"
dir=$(cd "$dir" && pwd)

# What one benchmark runs: its configuration and the logfiles it names, its
# baseline (none where the baseline is one reader), the readers it
# measures, and its target on the ratio of their time to the baseline's.
define() {  # benchmark
  base=() base_label="" readers_env=() readers_label="default readers" logs=()
  case $1 in
    rotated)
      title="8 rotated .gz logs of 250,000 combined lines"
      cfg=$dir/rotated/quorix.cfg
      logs=("$dir"/rotated/access.log.{9,8,7,6,5,4,3,2}.gz)
      base=(igzip -dc "${logs[@]}")
      base_label="igzip -dc, in a row"
      limit=0.40
      ;;
    gz-1m)
      title="one .gz of 1,000,000 combined lines"
      cfg=$dir/plain-1m/gzip.cfg
      logs=("$dir/plain-1m/access.log.gz")
      base=(igzip -dc "${logs[@]}")
      base_label="igzip -dc"
      limit=1.20
      ;;
    w3)
      title="100 daily W3 extended logs of 20,000 lines, #Fields changing"
      cfg=$dir/w3/quorix.cfg
      logs=("$dir"/w3/u_ex*.log)
      readers_env=(VANTREL_THREADS=8)
      readers_label="8 readers"
      limit=0.20
      ;;
    small-auto | small-combined)
      local format=${1#small-}
      title="1,000 combined logfiles of 1,000 lines, LOGFORMAT ${format^^}"
      cfg=$dir/small/${1#small-}.cfg
      logs=("$dir"/small/access-*.log)
      limit=0.40
      ;;
    plain-1m)
      title="the plain log of 1,000,000 combined lines"
      cfg=$dir/plain-1m/quorix.cfg
      logs=("$dir/plain-1m/access.log")
      base=(wc -l "${logs[@]}")
      base_label="wc -l"
      limit=1.00
      ;;
    plain-10m)
      title="the plain log of 10,000,000 combined lines"
      cfg=$dir/plain-10m/quorix.cfg
      logs=("$dir/plain-10m/access.log")
      base=(wc -l "${logs[@]}")
      base_label="wc -l"
      limit=0.70
      ;;
    *) echo "cores_bench.sh: no benchmark $1" >&2; exit 2 ;;
  esac
}

# The runs of a benchmark by index: 0 the baseline, 1 the readers measured,
# 2 one reader, 3 and 4 the default readers and one reader on two CPUs.
labels=("" "" "one reader" "2 CPUs, default readers" "2 CPUs, one reader")
command_of() {  # index: sets cmd
  local program=(env -u VANTREL_THREADS -u VANTREL_CHUNK_BYTES)
  case $1 in
    0) cmd=("${base[@]}") ;;
    1) cmd=("${program[@]}" "${readers_env[@]}" "$binary" -G "+g$cfg") ;;
    2) cmd=("${program[@]}" VANTREL_THREADS=1 "$binary" -G "+g$cfg") ;;
    3) cmd=(taskset -c "0,1" "${program[@]}" "$binary" -G "+g$cfg") ;;
    4) cmd=(taskset -c "0,1" "${program[@]}" VANTREL_THREADS=1 "$binary" -G "+g$cfg") ;;
  esac
}

# Runs one command, its output thrown away, and stops the benchmark when it fails.
run_quietly() {  # command...
  "$@" >/dev/null 2>"$scratch/stderr" || {
    echo "cores_bench.sh: failed: $*" >&2
    cat "$scratch/stderr" >&2
    exit 1
  }
}

timed() {  # index: appends the wall seconds of one run to its file
  local start end
  command_of "$1"
  start=$EPOCHREALTIME
  run_quietly "${cmd[@]}"
  end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", b - a }' >>"$scratch/wall.$1"
}

measured() {  # index: appends "PEAK_KB READERS" of one run to its file
  command_of "$1"
  run_quietly "$here/pss_peak.sh" "$scratch/pss" "${cmd[@]}"
  read -r peak _ same _ <"$scratch/pss"
  echo "$peak $same" >>"$scratch/pss.$1"
}

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
highest() { awk -v c="$2" '$c > m { m = $c } END { print m + 0 }' "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { awk -v v="$1" -v l="$2" 'BEGIN { print (v <= l) ? "met" : "NOT met" }'; }
megabytes() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

summary=$scratch/summary
target() {  # benchmark figure value limit
  printf '| %s | %s | %s | <= %s | %s |\n' "$1" "$2" "$3" "$4" "$(verdict "$3" "$4")" >>"$summary"
  printf '  %-44s %8s  target <= %-7s %s\n' "$2" "$3" "$4" "$(verdict "$3" "$4")"
}

echo "machine: $(nproc) CPUs ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')); vantrel $binary"
echo "$rounds alternating rounds, $memory_rounds memory rounds; load at the start: $(cut -d' ' -f1-3 /proc/loadavg)"

for bench in "${benches[@]}"; do
  define "$bench"
  rm -f "$scratch"/wall.* "$scratch"/pss.*
  indices=(1 2 3 4)
  [ ${#base[@]} -gt 0 ] && indices=(0 1 2 3 4)
  labels[0]=$base_label
  labels[1]=$readers_label
  echo
  echo "== $bench: $title"
  echo "   ${#logs[@]} logfiles, $(du -cb "${logs[@]}" | awk 'END { printf "%.0f MB", $1 / 1e6 }'); load $(cut -d' ' -f1-3 /proc/loadavg)"
  command_of 1
  echo "   $("${cmd[@]}" --summary 2>/dev/null)"
  for i in "${indices[@]}"; do timed "$i"; done  # warms the page cache
  rm -f "$scratch"/wall.*
  for ((round = 0; round < rounds; round++)); do
    for i in "${indices[@]}"; do timed "$i"; done
  done
  for ((round = 0; round < memory_rounds; round++)); do
    for i in 1 2 3 4; do measured "$i"; done
  done

  reference=$scratch/wall.2
  [ ${#base[@]} -gt 0 ] && reference=$scratch/wall.0
  base_median=$(median "$reference")
  reference_label=${base_label%%,*}
  [ -n "$reference_label" ] || reference_label="one reader"
  printf '   %-26s %9s %13s %13s %8s\n' run "median s" "x $reference_label" "PSS peak MB" readers
  for i in "${indices[@]}"; do
    m=$(median "$scratch/wall.$i")
    r=$(ratio "$m" "$base_median")
    [ "$i" -ge 3 ] && r="$(ratio "$m" "$(median "$scratch/wall.4")")*"
    pss=- seen=-
    if [ "$i" -ge 1 ]; then
      pss=$(megabytes "$(highest "$scratch/pss.$i" 1)")
      seen=$(highest "$scratch/pss.$i" 2)
    fi
    printf '   %-26s %9s %13s %13s %8s\n' "${labels[$i]}" "$m" "$r" "$pss" "$seen"
  done
  echo "   (* against one reader on the same two CPUs; PSS the highest of $memory_rounds runs)"

  main=$(ratio "$(median "$scratch/wall.1")" "$base_median")
  if [ ${#base[@]} -gt 0 ]; then
    target "$bench" "$readers_label / ${base_label%%,*}" "$main" "$limit"
  else
    target "$bench" "$readers_label / one reader" "$main" "$limit"
  fi
  target "$bench" "2 CPUs: default readers / one reader" \
    "$(ratio "$(median "$scratch/wall.3")" "$(median "$scratch/wall.4")")" 1.00
  for pair in "1 2" "3 4"; do
    read -r i one <<<"$pair"
    seen=$(highest "$scratch/pss.$i" 2)
    [ "$seen" -gt 0 ] || seen=1
    one_peak=$(highest "$scratch/pss.$one" 1)
    bound=$(megabytes $((one_peak + 4096 * seen)))
    where=""
    [ "$i" = 3 ] && where="2 CPUs: "
    target "$bench" "${where}PSS MB, ${labels[$i]#2 CPUs, } ($seen seen)" \
      "$(megabytes "$(highest "$scratch/pss.$i" 1)")" "$bound"
  done
done

echo
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| benchmark | figure | measured | target | |"
echo "|---|---|---:|---:|---|"
cat "$summary"
