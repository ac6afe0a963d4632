#!/usr/bin/env bash
# messages.sh BINARY [LINES [ROUNDS]]: the cost of the error stream. A
# logfile of LINES lines (default 800,000, some 40 MB) of which not one is
# a log line but the last is read under DEBUG C, so that every line is
# shown with its mark: two debugging lines a line read. Each of ROUNDS runs (default 3)
# writes its error stream to a file; the wall, user and system seconds of
# each come from /usr/bin/time, then one more run under `strace -c -f`
# counts the write calls of all the run's processes (and the pwrite64 and
# pread64 calls of the workers' kept messages). Under strace a run of
# millions of calls takes minutes. Both with one reader
# (VANTREL_THREADS=1) and with the defaults. The scratch directory is
# printed first.
set -euo pipefail
binary=$(readlink -f "${1:?usage: messages.sh BINARY [LINES [ROUNDS]]}")
lines=${2:-800000}
rounds=${3:-3}
dir=$(mktemp -d /tmp/vantrel-messages-XXXXXX)
echo "$dir"
cd "$dir"
ln -s "$binary" vantrel
awk -v n="$lines" 'BEGIN { for (i = 1; i < n; i++) printf "this is not a log line %d of the logfile at all\n", i }' >corrupt.log
# The one line that is read, so that the run rewrites the report.
printf '10.0.0.1 - - [01/Dec/2025:09:00:00 +0000] "GET /gone.html HTTP/1.1" 404 10 "http://www.example.com/links.html" "M"\n' >>corrupt.log
cat >report.html <<'EOF'
<html><body>
<p><a NAME="fail"><b>Failure Report</b></a>
<pre><tt>reqs: file
----  ----
   1: /gone.html
</tt></pre>
</body></html>
EOF
printf 'OUTPUT HTML\nFAILURE ON\nOUTFILE report.html\nLOGFORMAT COMBINED\nLOGFILE corrupt.log\nDEBUG C\n' >corrupt.cfg
echo "logfile: $lines lines, $(($(stat -c %s corrupt.log) / 1048576)) MiB"

for readers in 1 default; do
  settings=()
  [ "$readers" = default ] || settings=(VANTREL_THREADS="$readers")
  for round in $(seq "$rounds"); do
    /usr/bin/time -f "%e %U %S" -o time.txt env "${settings[@]}" ./vantrel -G +gcorrupt.cfg >/dev/null 2>errors.txt
    read -r wall user system <time.txt
    echo "readers $readers, round $round: wall $wall s, user $user s, system $system s, $(wc -l <errors.txt) lines of messages"
  done
  env "${settings[@]}" strace -c -f -o strace.txt ./vantrel -G +gcorrupt.cfg >/dev/null 2>/dev/null
  echo "readers $readers, calls in all processes: $(awk '$NF ~ /^(write|pwrite64|pread64)$/ { printf "%s%s %s", sep, $NF, $4; sep = ", " }' strace.txt)"
done
