# Hangs up after the first line, then fails.
head -n 1 "$1"
exec >&-
exit 3
