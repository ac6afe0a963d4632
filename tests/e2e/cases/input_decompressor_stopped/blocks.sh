# Writes one line, then waits for ever without a word.
echo $$ >blocks.pids
head -n 1 "$1"
exec sleep 60
