# An endless logfile: the first run reads it until it is ended.
exec yes "$(cat "$1")"
