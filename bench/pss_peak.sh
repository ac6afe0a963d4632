#!/usr/bin/env bash
# pss_peak.sh OUT COMMAND...: runs COMMAND (its standard streams as given)
# and, while it lasts, adds up the proportional set size (Pss of
# /proc/PID/smaps_rollup) of its whole process tree: the command, its
# worker processes, the decompressors they start, and theirs. Pages that
# several processes share count once in all (each process is charged its
# share), so the sum is what the run costs the machine, unlike a sum of
# resident sets. Writes one line to OUT:
#
#   PEAK_KB PROCESSES SAME SAMPLES
#
# the highest sum seen, in kB; the most processes seen at once; the most
# of them at once that run the command's own program (its readers, when
# COMMAND is vantrel, however it is started through env or taskset); and
# the number of samples. Exits with the command's status.
#
# A sample is taken PSS_INTERVAL seconds (default 0.002) after the last
# one ended, by the shell's builtins alone, forking nothing. One sample of
# ten processes takes about a millisecond of one CPU, which a machine with
# CPUs to spare gives without slowing the run; time runs apart all the
# same. The peak of a run falls between samples now and then, so the
# highest of a few runs is the figure to use.
set -uo pipefail
out=${1:?usage: pss_peak.sh OUT COMMAND...}
shift
interval=${PSS_INTERVAL:-0.002}

"$@" &
root=$!
# A pipe that is never written: reading it with a timeout sleeps without
# starting a process.
exec {tick}<> <(:)

sample_kb=0 sample_count=0 sample_same=0 root_comm=

# Adds one process and its descendants to the sample.
add_tree() {  # pid
  local pid=$1 key value rest comm children child
  while read -r key value rest; do
    if [[ $key == Pss: ]]; then
      sample_kb=$((sample_kb + value))
      break
    fi
  done 2>/dev/null </proc/"$pid"/smaps_rollup
  sample_count=$((sample_count + 1))
  read -r comm 2>/dev/null </proc/"$pid"/comm && [[ $comm == "$root_comm" ]] && sample_same=$((sample_same + 1))
  for children in /proc/"$pid"/task/*/children; do
    # The list ends with no newline, so read reports the end of the file
    # after filling the array.
    child=()
    read -r -a child 2>/dev/null <"$children"
    for pid in "${child[@]}"; do add_tree "$pid"; done
  done
}

# Whether the command has ended (it stays a zombie until it is waited for).
ended() {
  local stat
  read -r stat 2>/dev/null </proc/"$root"/stat || return 0
  stat=${stat##*) }
  [[ ${stat:0:1} == Z || ${stat:0:1} == X ]]
}

peak=0 most=0 most_same=0 samples=0
until ended; do
  # The command's name once it has replaced the shell that started it.
  read -r root_comm 2>/dev/null </proc/"$root"/comm || true
  sample_kb=0 sample_count=0 sample_same=0
  add_tree "$root"
  samples=$((samples + 1))
  ((sample_kb > peak)) && peak=$sample_kb
  ((sample_count > most)) && most=$sample_count
  ((sample_same > most_same)) && most_same=$sample_same
  read -r -t "$interval" -u "$tick" || true
done
wait "$root"
status=$?
echo "$peak $most $most_same $samples" >"$out"
exit "$status"
