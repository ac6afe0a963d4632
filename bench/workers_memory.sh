#!/usr/bin/env bash
# workers_memory.sh BINARY [ITEMS...]: the memory of the readers with long
# lists. For each ITEMS (default 100000 and 1000000) it generates a report
# listing that many search terms and that many failed files, and the same
# lines twice over: as one logfile of about 40 MB (read in chunks) and as
# sixteen logfiles of about 2.5 MB (read ahead by workers), the lines
# meeting one item in sixteen. Each run is made with one reader and with eight
# (VANTREL_THREADS=8), and with VANTREL_CHUNK_BYTES=1 on the large logfile;
# the proportional set size (PSS) of the run's processes is summed from
# /proc/PID/smaps_rollup every few milliseconds while it runs, and the
# highest sum printed beside the bound: one reader's peak plus 4 MB a reader.
# The scratch directory is printed first.
set -euo pipefail
binary=$(readlink -f "${1:?usage: workers_memory.sh BINARY [ITEMS...]}")
shift
[ $# -gt 0 ] || set -- 100000 1000000
dir=$(mktemp -d /tmp/vantrel-workers-memory-XXXXXX)
echo "$dir"
cd "$dir"
ln -s "$binary" vantrel

# The process and its children, their PSS added up, in kB; bash builtins
# only, so that sampling costs the machine little.
pss_of_tree() {  # pid
  local total=0 pid key value unit children
  local -a queue=("$1")
  while [ ${#queue[@]} -gt 0 ]; do
    pid=${queue[0]}
    queue=("${queue[@]:1}")
    if [ -r "/proc/$pid/smaps_rollup" ]; then
      while read -r key value unit; do
        [ "$key" = "Pss:" ] && total=$((total + value))
      done < <(cat "/proc/$pid/smaps_rollup" 2>/dev/null)
    fi
    children=$(cat "/proc/$pid/task/$pid/children" 2>/dev/null || true)
    for child in $children; do queue+=("$child"); done
  done
  echo "$total"
}

# Runs the command, prints the highest PSS sum seen and the exit code.
peak_pss() {  # command...
  "$@" >/dev/null 2>&1 &
  local pid=$! top=0 now
  while kill -0 "$pid" 2>/dev/null; do
    now=$(pss_of_tree "$pid")
    [ "$now" -gt "$top" ] && top=$now
  done
  local code=0
  wait "$pid" || code=$?
  echo "$top $code"
}

for items in "$@"; do
  awk -v items="$items" 'BEGIN {
    print "<html><body>"
    print "<p><a NAME=\"searchq\"><b>Search Query Report</b></a>"
    print "<pre><tt>reqs: search term"
    print "----  -----------"
    for (i = 0; i < items; i++) printf "%6d: cheap flights to town %d\n", items - i, i
    print "</tt></pre>"
    print "<p><a NAME=\"fail\"><b>Failure Report</b></a>"
    print "<pre><tt>reqs: file"
    print "----  ----"
    for (i = 0; i < items; i++) printf "%6d: /old/pages/page-%d.html\n", items - i, i
    print "</tt></pre>"
    print "</body></html>"
  }' >report.original
  # About 40 MB, whatever the number of items: the items met are spread
  # over the whole list.
  awk -v items="$items" 'BEGIN {
    for (n = 0; n < 200000; n++) {
      i = (n * 16) % items
      printf "10.0.0.1 - - [01/Dec/2025:09:00:00 +0000] \"GET /town/%d.html HTTP/1.1\" 200 10 \"http://www.google.com/search?q=cheap+flights+to+town+%d\" \"M\"\n", i, i
      printf "10.0.0.2 - - [01/Dec/2025:09:00:01 +0000] \"GET /old/pages/page-%d.html HTTP/1.1\" 404 10 \"http://links.example/list-%d.html\" \"M\"\n", i, n % 1000
    }
  }' >large.log
  rm -f part-*.log
  split -n l/16 -d --additional-suffix=.log large.log part-
  common='OUTPUT HTML\nSEARCHQUERY ON\nFAILURE ON\nOUTFILE report.html\nLOGFORMAT COMBINED\nSEARCHENGINE http://www.google.com/* q\n'
  printf "${common}LOGFILE large.log\n" >large.cfg
  printf "${common}LOGFILE part-*.log\n" >parts.cfg
  echo "$items search terms and $items failed files listed; $(stat -c %s report.original) bytes of report"
  printf '%-36s %12s %12s %12s\n' "run" "peak PSS kB" "bound kB" "x one reader"
  for log in large parts; do
    cp report.original report.html
    read -r one code < <(peak_pss env VANTREL_THREADS=1 ./vantrel -G +g$log.cfg)
    printf '%-36s %12s %12s %12s\n' "$log, 1 reader (exit $code)" "$one" "-" "1.00"
    runs=("VANTREL_THREADS=8")
    [ "$log" = large ] && runs+=("VANTREL_THREADS=8 VANTREL_CHUNK_BYTES=1")
    for settings in "${runs[@]}"; do
      cp report.original report.html
      # shellcheck disable=SC2086
      read -r peak code < <(peak_pss env $settings ./vantrel -G +g$log.cfg)
      printf '%-36s %12s %12s %12s\n' "$log, ${settings//VANTREL_/} (exit $code)" "$peak" "$((one + 8 * 4096))" \
        "$(awk -v p="$peak" -v o="$one" 'BEGIN { printf "%.2f", p / o }')"
    done
  done
done
