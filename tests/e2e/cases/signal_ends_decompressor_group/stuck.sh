# Writes a line, starts a child in the background, signals the run, and
# waits for ever with its output open.
head -n 1 "$1"
sleep 60 </dev/null &
echo $! $$ >stuck.pids
kill -TERM $PPID
exec sleep 60
