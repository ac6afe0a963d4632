# Writes the logfile's line 20000 times over, then a complaint of its own on
# its error stream, and fails. Where the file "pause" exists it waits a
# little before the complaint, so that the progress line is drawn first.
yes "$(cat "$1")" | head -n 20000
[ -e pause ] && sleep 2
echo "noisy: $1: unexpected end of input" >&2
exit 2
