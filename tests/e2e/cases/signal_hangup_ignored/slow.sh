# Writes the logfile 500 times over, then, while the file "hold" exists (20
# seconds at most), waits before writing it once more: a signal sent once
# the first progress line is out comes in the middle of the run.
yes "$(cat "$1")" | head -n 2000
for _ in $(seq 200); do
  [ -e hold ] || break
  sleep 0.1
done
cat "$1"
