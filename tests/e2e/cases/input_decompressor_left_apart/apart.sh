# Writes the logfile and exits with success, leaving behind it a process in
# a session of its own that ignores the termination signal.
cat "$1"
setsid sh -c 'trap "" TERM; echo $$ >apart.pids; exec sleep 60' </dev/null >/dev/null 2>&1 &
while [ ! -s apart.pids ]; do sleep 0.01; done
