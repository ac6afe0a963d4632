# Writes two lines of the logfile, then stops itself.
head -n 2 "$1"
kill -STOP $$
cat "$1"
