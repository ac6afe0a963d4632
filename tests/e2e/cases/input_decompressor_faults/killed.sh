# Writes part of the logfile, then is killed.
head -n 2 "$1"
kill -KILL $$
