#!/usr/bin/env bash
# gen_w3_logs.sh DIR DAYS [LINES]: turns the combined-format lines on
# standard input into DAYS daily logfiles in W3 extended format, LINES
# lines a day (default 20000), DIR/u_exYYMMDD.log from 1 January 2025 on,
# each opening with its own #Software, #Version, #Date and #Fields lines.
# The fields change as a site's do when it logs more: the first 40% of the
# days have 15 fields; from the middle of the day at 40% on, the host and
# the bytes both ways are added (18 fields); from the middle of the day at
# 70% on, the site and server names, the protocol version and the cookie
# too (22 fields). On the two days that change, a new block of headers
# stands in the middle of the file, as a server writes one when its fields
# change while it runs. Strings that may hold spaces (the browser, the
# referrer) are quoted, as LOGFORMAT EXTENDED reads them. The requests,
# referrers and statuses are those of the input lines, so a report made
# from the input (report_of_log.sh) lists items that these logfiles link.
set -euo pipefail
dir=${1:?usage: gen_w3_logs.sh DIR DAYS [LINES]}
days=${2:?usage: gen_w3_logs.sh DIR DAYS [LINES]}
lines=${3:-20000}
mkdir -p "$dir"
exec awk -v dir="$dir" -v days="$days" -v per_day="$lines" '
BEGIN {
  fields[1] = "date time s-ip cs-method cs-uri-stem cs-uri-query s-port cs-username c-ip cs(User-Agent) cs(Referer) sc-status sc-substatus sc-win32-status time-taken"
  fields[2] = "date time s-ip cs-method cs-uri-stem cs-uri-query s-port cs-username c-ip cs(User-Agent) cs(Referer) cs-host sc-status sc-substatus sc-win32-status sc-bytes cs-bytes time-taken"
  fields[3] = "date time s-sitename s-computername s-ip cs-method cs-uri-stem cs-uri-query s-port cs-username c-ip cs-version cs(User-Agent) cs(Cookie) cs(Referer) cs-host sc-status sc-substatus sc-win32-status sc-bytes cs-bytes time-taken"
  for (v = 1; v <= 3; v++) {
    names[v] = split(fields[v], list, " ")
    for (f = 1; f <= names[v]; f++) name_of[v, f] = list[f]
  }
  split("31 28 31 30 31 30 31 31 30 31 30 31", month_days, " ")
  grow_day = int(days * 0.4)
  more_day = int(days * 0.7)
  day = -1
  srand(7)
}
function variant(d, i) {
  if (d < grow_day || (d == grow_day && i < per_day / 2)) return 1
  if (d < more_day || (d == more_day && i < per_day / 2)) return 2
  return 3
}
function headers(v, hh, mm, ss) {
  print "#Software: Example Web Server 10.0" >file
  print "#Version: 1.0" >file
  printf "#Date: %s %02d:%02d:%02d\n", date, hh, mm, ss >file
  print "#Fields: " fields[v] >file
}
function start_day(d,   m, left) {
  if (file != "") close(file)
  left = d
  for (m = 1; left >= month_days[m]; m++) left -= month_days[m]
  date = sprintf("2025-%02d-%02d", m, left + 1)
  file = sprintf("%s/u_ex25%02d%02d.log", dir, m, left + 1)
  current = variant(d, 0)
  headers(current, 0, 0, 0)
}
{
  line = NR - 1
  d = int(line / per_day)
  if (d >= days) exit
  i = line % per_day
  if (d != day) { day = d; start_day(d) }
  t = int(i * 86400 / per_day)
  hh = int(t / 3600); mm = int(t % 3600 / 60); ss = t % 60
  v = variant(d, i)
  if (v != current) { current = v; headers(v, hh, mm, ss) }

  split($0, q, "\"")
  split(q[1], before, " ")
  split(q[2], request, " ")
  split(q[3], after, " ")
  stem = request[2]; query = "-"
  k = index(stem, "?")
  if (k > 0) { query = substr(stem, k + 1); stem = substr(stem, 1, k - 1) }
  value["date"] = date
  value["time"] = sprintf("%02d:%02d:%02d", hh, mm, ss)
  value["s-sitename"] = "W3SVC1"
  value["s-computername"] = "WEB01"
  value["s-ip"] = "192.0.2.10"
  value["cs-method"] = request[1]
  value["cs-uri-stem"] = stem
  value["cs-uri-query"] = query
  value["s-port"] = 443
  value["cs-username"] = "-"
  value["c-ip"] = before[1]
  value["cs-version"] = request[3]
  value["cs(User-Agent)"] = "\"" q[6] "\""
  value["cs(Cookie)"] = "-"
  value["cs(Referer)"] = "\"" q[4] "\""
  value["cs-host"] = "www.example-travel.com"
  value["sc-status"] = after[1]
  value["sc-substatus"] = 0
  value["sc-win32-status"] = 0
  value["sc-bytes"] = after[2] == "-" ? 0 : after[2]
  value["cs-bytes"] = 300 + int(rand() * 900)
  value["time-taken"] = int(rand() * 400)
  out = value[name_of[v, 1]]
  for (f = 2; f <= names[v]; f++) out = out " " value[name_of[v, f]]
  print out >file
}'
