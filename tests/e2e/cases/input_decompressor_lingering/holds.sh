# Writes the logfile and exits with success, leaving in the background a
# child that keeps the output open and never writes.
cat "$1"
sleep 60 </dev/null &
echo $! >holds.pids
