# Writes the logfile and closes its output, then runs on with a child of
# its own in the background.
cat "$1"
sleep 60 </dev/null >/dev/null 2>&1 &
echo $! $$ >stays.pids
exec >&-
sleep 60
