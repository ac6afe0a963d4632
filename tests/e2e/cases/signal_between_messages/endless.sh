# An endless logfile of which no line is a log line.
exec yes "this is not a log line"
