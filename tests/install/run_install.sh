#!/usr/bin/env bash
# Installs the build into a temporary prefix as README says (stripped) and
# runs the installed program from other directories: by its full path
# (quorix.cfg beside the program, the directory of the path as typed) and
# through PATH (quorix.cfg in the current directory). Its data files must be
# found from anywhere. The example systemd service's command, run as
# systemd runs it, must link the report the analyser wrote, and must not run
# vantrel after an analyser that failed. Then, when dpkg-deb is there, the
# Debian package must
# hold the same layout under /usr and work the same once unpacked, ship a
# stripped program, a long description and computed dependencies, and pass
# lintian without errors. A hardened build (HARDENED ON, the default build)
# must give a program with full RELRO, bind-now, the stack protector and
# fortified calls, and a package on which lintian, pedantic and with its
# informational tags, finds nothing at all.
#
# Usage: run_install.sh BUILD_DIR SOURCE_DIR [CMAKE [CPACK [HARDENED]]]
set -eu
build=$(readlink -f "$1")
source=$(readlink -f "$2")
cmake=${3:-cmake}
cpack=${4:-cpack}
hardened=${5:-OFF}
tmp=$(mktemp -d /tmp/vantrel-install-XXXXXX)
trap 'rm -rf "$tmp"' EXIT

fail() { echo "FAILED: $*"; exit 1; }

# check_copyright FILE: Debian's copyright file names the holders and the
# licence of LICENSE, and its licence text is LICENSE's, word for word.
check_copyright() {
  local holders
  holders=$(sed -n 's/^Copyright (c) //p' "$source/LICENSE")
  grep -qx "Copyright: $holders" "$1" || fail "$1 does not name the holders of LICENSE ($holders)"
  grep -qx "Files: \*" "$1" && grep -qx "License: Expat" "$1" || fail "$1 gives no licence for all files"
  # The stand-alone licence paragraph, its lines unindented and "." lines blank.
  awk '/^License: Expat$/ && !seen_files { seen_files = 1; next }
       /^License: Expat$/ { text = 1; next }
       text && /^[^ ]/ { exit }
       text { sub(/^ /, ""); if ($0 == ".") $0 = ""; print }' "$1" >"$tmp/licence.deb"
  sed -n '/^Permission/,$p' "$source/LICENSE" | cmp -s - "$tmp/licence.deb" ||
    fail "the licence text of $1 is not that of LICENSE"
}

# check_layout PREFIX: the program, its data files, its compressed man page
# and its documentation with the example.
check_layout() {
  local prefix=$1
  [ -x "$prefix/bin/vantrel" ] || fail "no $prefix/bin/vantrel"
  gzip -dc "$prefix/share/man/man1/vantrel.1.gz" 2>/dev/null | cmp -s - "$source/man/vantrel.1" ||
    fail "no compressed man page in $prefix/share/man/man1"
  local doc=$prefix/share/doc/vantrel
  [ -s "$doc/copyright" ] || fail "no $doc/copyright"
  check_copyright "$doc/copyright"
  gzip -t "$doc/changelog.gz" 2>/dev/null || fail "no compressed $doc/changelog.gz"
  cmp -s "$source/README.md" "$doc/README.md" || fail "README.md not installed in $doc"
  local example
  for example in quorix.cfg site-statistics.service site-statistics.timer; do
    cmp -s "$source/examples/$example" "$doc/examples/$example" || fail "examples/$example not installed in $doc/examples"
  done
  [ -d "$prefix/share/vantrel/lang" ] || fail "no $prefix/share/vantrel/lang"
  [ ! -e "$prefix/bin/lang" ] || fail "data files beside the installed program"
  local f
  for f in "$source"/lang/*; do
    [ "$(basename "$f")" = README ] && continue
    cmp -s "$f" "$prefix/share/vantrel/lang/$(basename "$f")" || fail "lang/$(basename "$f") not installed"
  done
}

# check_program FILE: stripped of its symbols and the compiler's notes and,
# from a hardened build, hardened as Debian's flags make it.
check_program() {
  local program=$1
  ! readelf -SW "$program" | grep -q -e '\.symtab' -e '\.debug_' -e ' \.comment ' ||
    fail "$program is not stripped"
  [ "$hardened" = ON ] || return 0
  readelf -lW "$program" | grep -q GNU_RELRO || fail "$program: no RELRO"
  readelf -dW "$program" | grep -q 'FLAGS.*BIND_NOW' || fail "$program: not bound at start (bind-now)"
  local imports
  imports=$(readelf --dyn-syms -W "$program")
  grep -q __stack_chk_fail <<<"$imports" || fail "$program: no stack protector"
  grep -q '__[a-z]*_chk' <<<"$imports" || fail "$program: no fortified calls"
}

report_before() {
  cat <<'HTML'
<html><body>
<p><a NAME="searchq"><b>Search Query Report</b></a>
<pre><tt>reqs: search term
----  -----------
   2: <a href="/old.html">cheap flights</a>
</tt></pre>
</body></html>
HTML
}

report_after() { report_before | sed 's#<a href="/old.html">cheap flights</a>#cheap flights#'; }

configuration() {  # OUTFILE
  printf '%s\n' 'OUTPUT HTML' 'SEARCHQUERY ON' "OUTFILE $1" 'LOGFILE none'
}

# run_installed PREFIX LABEL: two runs from a directory of their own.
run_installed() {
  local prefix=$1 label=$2
  local work=$tmp/work-$label
  mkdir -p "$work/site"
  # By its full path: the configuration beside the program is read, not
  # the one in the current directory, which names no report at all.
  configuration "$work/site/by-path.html" >"$prefix/bin/quorix.cfg"
  configuration "$work/site/missing.html" >"$work/quorix.cfg"
  report_before >"$work/site/by-path.html"
  (cd "$work" && "$prefix/bin/vantrel" </dev/null >out.txt 2>err.txt) || {
    cat "$work/err.txt"
    fail "$label: the installed program by its path"
  }
  report_after | cmp -s - "$work/site/by-path.html" || fail "$label: report not rewritten by path"
  rm "$prefix/bin/quorix.cfg"
  # Through PATH: the configuration and a bare report name are taken from
  # the current directory.
  configuration report.html >"$work/quorix.cfg"
  report_before >"$work/report.html"
  (cd "$work" && PATH="$prefix/bin:$PATH" vantrel </dev/null >out.txt 2>err.txt) || {
    cat "$work/err.txt"
    fail "$label: the installed program through PATH"
  }
  report_after | cmp -s - "$work/report.html" || fail "$label: report not rewritten through PATH"
}

# run_service PREFIX LABEL: the command of the example service, run as
# systemd runs it, in its working directory, after an analyser that writes
# the report afresh: vantrel, found through PATH, rewrites the report; after
# an analyser that fails, vantrel does not run at all.
run_service() {
  local prefix=$1 label=$2 command status code
  local work=$tmp/service-$label
  command=$(sed -n 's/^ExecStart=//p' "$prefix/share/doc/vantrel/examples/site-statistics.service")
  [ -n "$command" ] || fail "$label: the example service runs nothing"
  if command -v systemd-analyze >/dev/null; then
    (cd "$prefix/share/doc/vantrel/examples" &&
      systemd-analyze verify --man=no ./site-statistics.timer ./site-statistics.service >"$tmp/verify.txt" 2>&1) ||
      fail "$label: the example units do not verify: $(cat "$tmp/verify.txt")"
  fi
  mkdir -p "$work/bin"
  configuration report.html >"$work/quorix.cfg"
  for status in 0 1; do
    # The analyser's part: the report written anew, then its exit status.
    printf '#!/bin/sh
[ -f quorix.cfg ] || exit 9
cat report.new >report.html
exit %s
' "$status" >"$work/bin/quorix"
    chmod +x "$work/bin/quorix"
    report_before >"$work/report.new"
    code=0
    (cd "$work" && PATH="$work/bin:$prefix/bin:/usr/bin:/bin" eval "$command" </dev/null >out.txt 2>err.txt) || code=$?
    if [ "$status" = 0 ]; then
      [ "$code" = 0 ] || { cat "$work/err.txt"; fail "$label: the service's command failed"; }
      report_after | cmp -s - "$work/report.html" || fail "$label: the service did not link the analyser's report"
    else
      [ "$code" != 0 ] || fail "$label: the service succeeded after the analyser failed"
      report_before | cmp -s - "$work/report.html" || fail "$label: vantrel ran after the analyser failed"
    fi
  done
}

"$cmake" --install "$build" --prefix "$tmp/prefix" --strip >/dev/null
check_layout "$tmp/prefix"
check_program "$tmp/prefix/bin/vantrel"
run_installed "$tmp/prefix" install
run_service "$tmp/prefix" install
echo "install: passed"

if ! command -v dpkg-deb >/dev/null; then
  echo "Debian package: skipped (no dpkg-deb on this machine)"
  exit 0
fi
(cd "$tmp" && "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/deb" >/dev/null) || fail "cpack -G DEB"
deb=$(ls "$tmp"/deb/*.deb)
dpkg-deb -x "$deb" "$tmp/unpacked"
check_layout "$tmp/unpacked/usr"
run_installed "$tmp/unpacked/usr" deb
[ "$(dpkg-deb -f "$deb" Package)" = vantrel ] || fail "package name"
check_program "$tmp/unpacked/usr/bin/vantrel"
dpkg-deb -f "$deb" Description | sed 1d | grep -q . || fail "no long description"
# Versioned dependencies come from dpkg-shlibdeps, not from a written list.
dpkg-deb -f "$deb" Depends | grep -q 'libpcre2-8-0 (>= ' || fail "dependencies not computed: $(dpkg-deb -f "$deb" Depends)"
command -v lintian >/dev/null || fail "no lintian (scripts/ensure_deps.sh installs it)"
if [ "$hardened" = ON ]; then
  # Its remarks on standard output; root's warning on standard error aside.
  findings=$(lintian --pedantic --display-info --fail-on error "$deb" 2>"$tmp/lintian.err") ||
    fail "lintian: $findings $(cat "$tmp/lintian.err")"
  [ -z "$findings" ] || fail "lintian: $findings"
else
  findings=$(lintian --fail-on error "$deb" 2>&1) || fail "lintian: $findings"
fi
echo "Debian package: passed"
