# An endless logfile: the lines of the file, over and over. The pid file
# lets the check see that it ends with the run.
echo $$ >decompressor.pid
exec yes "$(cat "$1")"
