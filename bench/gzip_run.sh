#!/usr/bin/env bash
# gzip_run.sh VANTREL DIR [RUNS]: times a whole run on the gzipped log of a
# directory made by prepare_run_bench.sh (gzip.cfg, read in-process) side by
# side with the decompressors alone (igzip -dc and gzip -dc to /dev/null),
# the same run through the gzip command (gzip-command.cfg) and the run on
# the plain log (quorix.cfg). The commands take turns, RUNS rounds (default
# 5); each line gives the median wall time, its ratio to igzip -dc alone and
# the median peak resident set size.
set -euo pipefail
vantrel=$(readlink -f "${1:?usage: gzip_run.sh VANTREL DIR [RUNS]}")
dir=$(cd "${2:?usage: gzip_run.sh VANTREL DIR [RUNS]}" && pwd)
runs=${3:-5}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

labels=("vantrel, .gz in-process" "igzip -dc alone" "gzip -dc alone" "vantrel, .gz through gzip" "vantrel, plain log")
commands=(
  "$vantrel -G +g$dir/gzip.cfg"
  "igzip -dc $dir/access.log.gz"
  "gzip -dc $dir/access.log.gz"
  "$vantrel -G +g$dir/gzip-command.cfg"
  "$vantrel -G +g$dir/quorix.cfg"
)

# One timed run: wall seconds and peak RSS in KB, appended to the command's files.
time_one() {  # index
  local i=$1 start end
  start=$(date +%s%N)
  /usr/bin/time -f %M -o "$scratch/rss" ${commands[$i]} >/dev/null 2>"$scratch/err" || {
    cat "$scratch/err" >&2
    exit 1
  }
  end=$(date +%s%N)
  echo $(((end - start) / 1000)) >>"$scratch/wall.$i"
  tail -n 1 "$scratch/rss" >>"$scratch/rss.$i"
}

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for ((i = 0; i < ${#commands[@]}; i++)); do time_one "$i"; done  # warm the page cache
rm -f "$scratch"/wall.* "$scratch"/rss.*
for ((r = 0; r < runs; r++)); do
  for ((i = 0; i < ${#commands[@]}; i++)); do time_one "$i"; done
done

igzip=$(median "$scratch/wall.1")
printf '%-28s %10s %8s %10s\n' "median of $runs runs" "wall s" "x igzip" "peak RSS"
for ((i = 0; i < ${#commands[@]}; i++)); do
  wall=$(median "$scratch/wall.$i")
  rss=$(median "$scratch/rss.$i")
  awk -v l="${labels[$i]}" -v w="$wall" -v g="$igzip" -v m="$rss" \
    'BEGIN { printf "%-28s %10.3f %8.2f %7.1f MB\n", l, w / 1e6, w / g, m / 1024 }'
done
