#!/usr/bin/env bash
# run_faults.sh BINARY BUILD_DIR CASE_DIR: runs the program on one case
# (CASE_DIR: a report with both lists under out/, a plain logfile, a gzip
# logfile inflated in-process, a .bz2 one read through bzip2, a cache file,
# an error file; 4 readers and 64-byte chunks, so that workers and pipes
# exist) again and again, each time with one thing failing, and checks what
# every run promises:
#
#   exit 0 with the new report (byte for byte the fault-free run's), or a
#   report that only lacks links, with a message saying why; or exit 1 or 2
#   with a message and the old report byte for byte; in every case the
#   report's mode and access control list kept (or less access given),
#   nothing on standard output, no process killed by a
#   crash signal, no sanitizer report, no run past the time limit, no
#   temporary file or other new file left, and no process the run started
#   still running once it has ended.
#
# What fails:
#   - each of the system calls below (those of the list that every run must
#     make, and a few more), the Nth call in each process of the
#     run failing (strace -e inject=CALL:error=E:when=N, attached at the
#     entry of main, so a forked worker counts from its fork and the
#     dynamic loader's own calls are never hit);
#   - the Nth allocation counted from main (the preloaded allocator of
#     fault_alloc_shim; not in a sanitizer build);
#   - every open with O_TMPFILE, with EOPNOTSUPP, so that the report is
#     written through a named temporary file; alone, and together with the
#     replacement's own calls failing in turn;
#   - the copy of the report's access control list, with EOPNOTSUPP, so that
#     the new report gets the old group bits narrowed to what the list gave.
# The last two come from fault_shim (preloaded) rather than from strace,
# which cannot pick an open by its flags or an attribute by its name.
# A listed call that the fault-free run never makes fails the harness. In a
# sanitizer build the allocator is the sanitizer's and is not failed, and a
# failed write or pipe2 that the sanitizer's own memory probe made (it
# asserts on their results) is counted apart, as no finding.
#
# When a call is made more than FAULT_SAMPLES times (default 100) in the
# largest process, FAULT_SAMPLES values of N spread evenly from the first to
# the last are tried instead of every one; the allocations (some thousands)
# likewise, FAULT_ALLOCATION_SAMPLES of them (default 1000), and besides
# them the last 150, made by the rewrite and the end of the run. FAULT_JOBS runs that many at once
# (default: the CPUs plus one). FAULT_ONLY=CALL tries only that call (or
# "allocation"); KEEP=1 keeps the scratch directory.
set -u
binary=$(readlink -f "$1")
build=$(readlink -f "$2")
case_dir=$(readlink -f "$3")
samples=${FAULT_SAMPLES:-100}
allocation_samples=${FAULT_ALLOCATION_SAMPLES:-1000}
jobs=${FAULT_JOBS:-$(($(nproc) + 1))}
limit=60  # seconds one run may take

fail() { echo "FAILED: $*"; exit 1; }
command -v strace >/dev/null || fail "strace is not installed (scripts/ensure_deps.sh installs it)"
shim=$build/libfault_shim.so
alloc_shim=$build/libfault_alloc_shim.so
[ -f "$shim" ] || fail "no $shim"
sanitized=0
ldd "$binary" | grep -q 'libasan\|libtsan' && sanitized=1
# The sanitizer's runtime wants to be the first library loaded; the shim
# replaces none of what it intercepts.
[ $sanitized = 1 ] && export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0

work=$(mktemp -d /tmp/vantrel-faults-XXXXXX)
[ "${KEEP:-0}" = 1 ] && echo "scratch: $work" || trap 'rm -rf "$work"' EXIT

# The calls, each with the failure that fits it. Calls of one kind (clone,
# clone3, fork) are counted apart, as strace counts them.
declare -A errno_of=(
  [openat]=EMFILE [open]=EMFILE [read]=EIO [write]=ENOSPC [fsync]=EIO [fdatasync]=EIO
  [linkat]=ENOSPC [rename]=EIO [renameat]=EIO [renameat2]=EIO [close]=EIO
  [flock]="ENOLCK EAGAIN" [clone]=ENOMEM [clone3]=ENOMEM [fork]=ENOMEM [vfork]=ENOMEM
  [pipe]=EMFILE [pipe2]=EMFILE
  # Beyond the list, where a failure changes what a run may do: the
  # descriptor a decompressor writes to, the report's attributes and mode,
  # what a file is and where a reader stands in it, the reads of a logfile
  # by position (its chunks), the descriptor flags and the lock's copy,
  # the watch over a decompressor, its wait, group and parent-death
  # signal, and the listing of the report's directory for leftovers.
  [dup]=EMFILE [dup2]=EMFILE [dup3]=EMFILE [listxattr]=EIO [getxattr]=EIO [flistxattr]=EIO [fgetxattr]=EIO
  [fchmod]=EIO [fchown]=EIO [lseek]=EIO [newfstatat]=EIO [fstat]=EIO [statx]=EIO [unlink]=EIO [ftruncate]=EIO
  [pread64]=EIO [fcntl]=EMFILE [poll]=ENOMEM [wait4]=ECHILD [getdents64]=EIO [setpgid]=EPERM [prctl]=EINVAL
)
# Each listed kind must be met at least once in the fault-free run.
kinds=("openat open" "read" "write" "fsync fdatasync" "linkat" "rename renameat renameat2" "close" "flock"
       "clone clone3 fork vfork" "pipe pipe2")
traced=$(IFS=,; echo "${!errno_of[*]}")
# The calls the named temporary file adds or changes.
replacement_calls=(openat write fsync close rename renameat renameat2 linkat)

# The case, ready to run: compressed logfiles, the report under out/ with a
# mode and an access control list of its own.
template=$work/template
mkdir -p "$template/out"
cp "$case_dir/quorix.cfg" "$case_dir/access.log" "$case_dir/early.cache" "$template/"
cp "$case_dir/report.html" "$template/out/"
gzip -c "$case_dir/more.log" >"$template/more.log.gz"
bzip2 -c "$case_dir/older.log" >"$template/older.log.bz2"
ln -s "$binary" "$template/vantrel"
chmod 664 "$template/out/report.html"
has_acl=0
setfacl -m u:nobody:rw-,g::r--,m::rw- "$template/out/report.html" 2>/dev/null && has_acl=1
old_mode=$(stat -c %a "$template/out/report.html")
old_acl=$(getfacl -cp "$template/out/report.html" 2>/dev/null)
expected=$case_dir/expected_report.html

listing() { (cd "$1" && find . -path ./vantrel -prune -o -print | sort); }
template_listing=$(listing "$template")

without_links() { sed -E -e 's#<a href="[^"]*">##g' -e 's#</a>##g' "$1"; }

# wait_for TEST SECONDS: polls until TEST succeeds.
wait_for() {
  local deadline=$((SECONDS + $2))
  until eval "$1"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.01
  done
}

process_state() { sed -E 's/^[0-9]+ \(.*\) (.).*/\1/' "/proc/$1/stat" 2>/dev/null; }

# run_once NAME STRACE_ARGS ENV...: one run in a fresh copy of the template,
# the tracer attached when the program enters main. Leaves in $dir: code,
# stdout, stderr, trace and run/ (the program's directory).
run_once() {
  local name=$1 strace_args=$2
  shift 2
  dir=$work/runs/$name
  mkdir -p "$dir"
  cp -a "$template" "$dir/run"
  local id=$name.$$.$RANDOM
  (cd "$dir/run" && exec env FAULT_RUN="$id" FAULT_PROGRAM="$binary" FAULT_STOP_AT_MAIN=1 LD_PRELOAD="$shim" \
     VANTREL_THREADS=4 VANTREL_CHUNK_BYTES=64 "$@" ./vantrel >"$dir/stdout" 2>"$dir/stderr") &
  local pid=$!
  if ! wait_for '[ "$(process_state $pid)" = T ]' 10; then
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    echo "the program did not stop at main" >"$dir/broken"
    return
  fi
  # shellcheck disable=SC2086
  strace -f -q -o "$dir/trace" -p "$pid" $strace_args 2>"$dir/strace.err" &
  local tracer=$!
  if ! wait_for 'grep -q "^TracerPid:[[:space:]]*[1-9]" /proc/$pid/status 2>/dev/null' 10; then
    kill -KILL "$pid" "$tracer" 2>/dev/null
    wait "$pid" "$tracer" 2>/dev/null
    echo "strace could not attach: $(head -1 "$dir/strace.err")" >"$dir/broken"
    return
  fi
  kill -CONT "$pid"
  if ! wait_for '[ -z "$(process_state $pid)" ] || [ "$(process_state $pid)" = Z ]' $limit; then
    kill -KILL "$pid" 2>/dev/null
    touch "$dir/hung"
  fi
  wait "$pid"
  echo $? >"$dir/code"
  # Whatever the run started must have ended with it (a moment is allowed
  # for a process that is being killed to be gone). Its processes are found
  # by FAULT_RUN, which only they inherit, wherever they moved to (their
  # own session included).
  local strays=
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    strays=$(grep -lzx "FAULT_RUN=$id" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3 | tr '\n' ' ')
    [ -z "$strays" ] && break
    sleep 0.2
  done
  if [ -n "$strays" ]; then
    echo "$strays" >"$dir/strays"
    for p in $strays; do
      { echo "$p: $(tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null)"; } >>"$dir/strays.list"
      kill -KILL "$p" 2>/dev/null
    done
  fi
  wait_for '! kill -0 $tracer 2>/dev/null' 10 || kill -KILL "$tracer" 2>/dev/null
  wait "$tracer" 2>/dev/null
}

# access_problem REPORT EXPECTATION: adds a problem when the new report
# gives anyone more access than the old one did. The old one has mode 664
# under a list that gives the owning group r-- and the mask rw-: kept, the
# list keeps the mode; lost, the mode may grant at most 644, and with
# EXPECTATION "narrowed" (the list could not be given) it is exactly that.
# The harness's own start can fail on a loaded machine (the stop at main
# not seen in time, strace not attached): such a run says nothing of the
# program, so it is made afresh, three times at most.
run_one() {
  local attempt
  for attempt in 1 2 3; do
    run_once "$@"
    [ -f "$dir/broken" ] || return 0
    [ "$attempt" -lt 3 ] && rm -rf "$dir"
  done
  return 0
}

access_problem() {
  local report=$1 expectation=$2 mode acl_kept=1
  mode=$(stat -c %a "$report")
  [ $has_acl = 1 ] && [ "$(getfacl -cp "$report")" != "$old_acl" ] && acl_kept=0
  if [ "$expectation" = narrowed ]; then
    [ "$mode" = 644 ] || problems+=("the new report has mode $mode, not the narrowed 644")
  elif [ $acl_kept = 1 ]; then
    [ "$mode" = "$old_mode" ] || problems+=("the new report has mode $mode, not $old_mode")
  elif (((8#$mode & ~8#644) != 0)); then
    problems+=("the new report lost the access control list and has mode $mode: the owning group gets the old list's mask")
  fi
}

# judge NAME EXPECTATION: the promise, for the run left in $dir; prints one
# line, "ok ..." or "FAULT ...: what broke". EXPECTATION "exact" asks for
# exit 0 with the expected report, "narrowed" for that with the mode the
# access control list allowed, "any" for whatever the promise allows.
judge() {
  local name=$1 expectation=$2 problems=() run=$dir/run code
  if [ -f "$dir/broken" ]; then
    echo "FAULT $name: $(cat "$dir/broken")"
    return
  fi
  code=$(cat "$dir/code")
  [ -f "$dir/hung" ] && problems+=("still running after ${limit} s")
  [ -f "$dir/strays" ] && problems+=("left running: $(tr '\n' ';' <"$dir/strays.list")")
  local crash
  crash=$(grep -E '\+\+\+ killed by SIG(SEGV|BUS|ILL|FPE|ABRT|SYS|TRAP)' "$dir/trace" 2>/dev/null | head -1)
  [ -n "$crash" ] && problems+=("a process crashed: $crash")
  local messages=$dir/messages
  cat "$dir/stderr" "$run/errors.txt" 2>/dev/null >"$messages"
  grep -qE 'Sanitizer|runtime error:|terminate called' "$messages" && problems+=("a sanitizer or runtime report")
  [ -s "$dir/stdout" ] && problems+=("$(wc -c <"$dir/stdout") bytes on standard output, which this run never writes")
  local said=0
  if [ -s "$run/errors.txt" ] || ! cmp -s "$dir/stderr" "$work/baseline_stderr"; then said=1; fi
  local report=$run/out/report.html
  case $code in
    0)
      if ! cmp -s "$report" "$expected"; then
        if [ "$expectation" != any ]; then
          problems+=("exit 0 with a report other than the expected one")
        elif [ $said = 0 ]; then
          problems+=("exit 0 with a report other than the expected one, and no message")
        elif ! cmp -s <(without_links "$report") <(without_links "$expected"); then
          problems+=("exit 0 with a report that differs in more than its links")
        fi
      fi
      access_problem "$report" "$expectation"
      ;;
    1 | 2)
      [ "$expectation" != any ] && problems+=("exit $code")
      cmp -s "$report" "$template/out/report.html" || problems+=("exit $code, but the report changed")
      [ "$(stat -c %a "$report")" = "$old_mode" ] || problems+=("exit $code, but the report's mode changed")
      [ $said = 1 ] || problems+=("exit $code without a message")
      ;;
    *) problems+=("exit code $code") ;;
  esac
  local now
  now=$(listing "$run")
  if [ "$now" != "$template_listing" ] && [ "$now" != "$(printf '%s\n./errors.txt' "$template_listing" | sort)" ]; then
    problems+=("files left: $(comm -13 <(echo "$template_listing") <(echo "$now") | grep -vx './errors.txt' | tr '\n' ' ')")
  fi
  if [ ${#problems[@]} -eq 0 ]; then
    echo "ok $name (exit $code)"
  else
    local first
    first=$(grep -v -e 'Vantrel version' -e 'Redirecting future' -e 'For help on all' "$messages" | head -2 | tr '\n' ' ')
    echo "FAULT $name: $(printf '%s; ' "${problems[@]}")[$first]"
  fi
}

# The fault-free run: its report must be the expected one, and it counts
# the calls and the allocations.
run_one baseline "-e trace=$traced"
cp "$dir/stderr" "$work/baseline_stderr"
verdict=$(judge baseline exact)
case $verdict in ok*) ;; *) fail "the run without faults: $verdict" ;; esac
[ -s "$work/runs/baseline/run/errors.txt" ] && fail "the run without faults wrote messages"
declare -A most=()
while read -r call count; do most[$call]=$count; done < <(
  grep -oE '^[0-9]+ +[a-z0-9_]+\(' "$work/runs/baseline/trace" | tr -d '(' |
    awk '{n[$1" "$2]++} END {for (k in n) {split(k, p, " "); if (n[k] > m[p[2]]) m[p[2]] = n[k]} for (c in m) print c, m[c]}')
for kind in "${kinds[@]}"; do
  seen=0
  for call in $kind; do [ -n "${most[$call]:-}" ] && seen=1; done
  [ $seen = 1 ] || fail "the run never made a call of: $kind"
done
echo "calls in the largest process of the run without faults:" \
     "$(for call in "${!most[@]}"; do echo "$call ${most[$call]}"; done | sort | paste -sd, | sed "s/,/, /g")"
allocations=0
if [ $sanitized = 0 ]; then
  [ -f "$alloc_shim" ] || fail "no $alloc_shim"
  run_one allocations "-e trace=none" LD_PRELOAD="$alloc_shim" FAULT_ALLOCATION_COUNTS="$work/allocation_counts"
  verdict=$(judge allocations exact)
  case $verdict in ok*) ;; *) fail "the run counting allocations: $verdict" ;; esac
  allocations=$(awk '$2 > m {m = $2} END {print m + 0}' "$work/allocation_counts")
  [ "$allocations" -gt 0 ] || fail "no allocation was counted"
fi

# sample COUNT [MOST]: the Ns to try, every one or MOST (default
# FAULT_SAMPLES) spread evenly.
sample() {
  local most=${2:-$samples}
  if [ "$1" -le "$most" ]; then
    seq 1 "$1"
  else
    awk -v n="$1" -v k="$most" 'BEGIN {for (i = 0; i < k; i++) print 1 + int(i * (n - 1) / (k - 1) + 0.5)}' | uniq
  fi
}

# The jobs, one line each: NAME EXPECTATION STRACE_ARGS|ENV...
{
  for call in "${!most[@]}"; do
    [ -n "${FAULT_ONLY:-}" ] && [ "$FAULT_ONLY" != "$call" ] && continue
    for e in ${errno_of[$call]}; do
      for n in $(sample "${most[$call]}"); do
        echo "$call.$e.$n any -e trace=$call -e inject=$call:error=$e:when=$n|LD_PRELOAD=$shim"
      done
    done
  done
  if [ "$allocations" -gt 0 ] && { [ -z "${FAULT_ONLY:-}" ] || [ "$FAULT_ONLY" = allocation ]; }; then
    # The end of the run (the rewrite, the rename, the exit) is where a
    # failure could break the promise: its allocations are all tried.
    for n in $({ sample "$allocations" "$allocation_samples"
                 seq $((allocations > 150 ? allocations - 149 : 1)) "$allocations"; } | sort -n | uniq); do
      echo "allocation.$n any -e trace=none|LD_PRELOAD=$alloc_shim FAULT_FAIL_ALLOCATION=$n"
    done
  fi
  if [ -z "${FAULT_ONLY:-}" ]; then
    echo "no-tmpfile exact -e trace=none|LD_PRELOAD=$shim FAULT_NO_TMPFILE=1 FAULT_NOTES=@NOTES@"
    [ $has_acl = 1 ] && echo "no-acl narrowed -e trace=none|LD_PRELOAD=$shim FAULT_NO_ACL=1 FAULT_NOTES=@NOTES@"
    for call in "${replacement_calls[@]}"; do
      [ -n "${most[$call]:-}" ] || continue
      for n in $(sample "${most[$call]}"); do
        echo "no-tmpfile.$call.$n any -e trace=$call -e inject=$call:error=${errno_of[$call]}:when=$n|LD_PRELOAD=$shim FAULT_NO_TMPFILE=1"
      done
    done
  fi
} >"$work/jobs"

# one_job LINE: runs and judges one job; the special paths must have been
# taken (the shim notes each refusal).
one_job() {
  local line=$1 name expectation strace_args env_words
  name=${line%% *}
  line=${line#* }
  expectation=${line%% *}
  line=${line#* }
  strace_args=${line%%|*}
  env_words=${line#*|}
  env_words=${env_words//@NOTES@/$work/runs/$name.notes}
  # shellcheck disable=SC2086
  run_one "$name" "$strace_args" $env_words
  local verdict
  verdict=$(judge "$name" "$expectation")
  case $name in
    no-tmpfile | no-acl)
      if [ ! -s "$work/runs/$name.notes" ] && [[ $verdict == ok* ]]; then
        verdict="FAULT $name: the path was never taken"
      fi
      ;;
  esac
  # A fault that no process reached (a count that varies from run to run)
  # is said so, and is no finding.
  if [[ $strace_args == *inject=* ]] && [ -f "$work/runs/$name/trace" ] &&
     ! grep -q INJECTED "$work/runs/$name/trace" && [[ $verdict == ok* ]]; then
    verdict="unreached $name"
  fi
  # The sanitizer's memory probe (a pipe it writes to, to learn whether an
  # address may be read) makes these calls itself and asserts on their
  # results: a fault that lands there shows the tool, not the program.
  if [ "$sanitized" = 1 ] && [[ $verdict == FAULT* ]] && [[ $name =~ ^(no-tmpfile\.)?(write|pipe2)\. ]] &&
     grep -qE 'SanitizerTool: CHECK failed: sanitizer_posix_libcdep|does not point to an object of type' \
       "$work/runs/$name/messages"; then
    verdict="unjudged $name"
  fi
  [[ $verdict == FAULT* ]] || [ "${KEEP:-0}" = 1 ] || rm -rf "$work/runs/$name" "$work/runs/$name.notes"
  echo "$verdict"
}
export -f run_one run_once judge access_problem one_job wait_for process_state listing without_links
export binary work template template_listing expected old_mode old_acl has_acl limit shim sanitized KEEP

echo "tried: $(wc -l <"$work/jobs") faults over ${#most[@]} calls and ${allocations} allocations" \
     "(at most $samples values of N per call, $allocation_samples allocations), $jobs at a time"
tr '\n' '\0' <"$work/jobs" | xargs -0 -P "$jobs" -I{} bash -c 'one_job "$1"' _ {} >"$work/results"
sort "$work/results" | grep '^FAULT '
kept=$(grep -c '^ok ' "$work/results")
unreached=$(grep -c '^unreached ' "$work/results")
unjudged=$(grep -c '^unjudged ' "$work/results")
faults=$(grep -c '^FAULT ' "$work/results")
echo "faults: $kept passed, $faults failed, $unreached never reached," \
     "$unjudged hit the sanitizer's own calls"
[ "$faults" -gt 0 ] && echo "(KEEP=1 keeps each failed run's directory under runs/: its trace, messages and files)"
[ "$faults" -eq 0 ]
