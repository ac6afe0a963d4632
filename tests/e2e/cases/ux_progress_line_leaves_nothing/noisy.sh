# Writes the logfile's line 20000 times over, then a complaint of its own on
# its error stream, and fails. Where the file "pause" exists it names the
# file that holds what the terminal shows, and the complaint waits until
# the progress line has been drawn there (ten seconds at most).
yes "$(cat "$1")" | head -n 20000
if [ -e pause ]; then
  for _ in $(seq 1000); do
    grep -q 'lines read' "$(cat pause)" 2>/dev/null && break
    sleep 0.01
  done
fi
echo "noisy: $1: unexpected end of input" >&2
exit 2
