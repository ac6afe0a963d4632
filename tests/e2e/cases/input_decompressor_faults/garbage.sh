# Writes bytes that are no logfile at all: NULs, control characters, no
# line structure to speak of.
head -c 20000 /dev/urandom
