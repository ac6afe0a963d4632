# Writes the logfile's line 20000 times over, then, a moment later, a
# complaint of its own on its error stream, and fails.
yes "$(cat "$1")" | head -n 20000
sleep 1
echo "noisy: $1: unexpected end of input" >&2
exit 2
