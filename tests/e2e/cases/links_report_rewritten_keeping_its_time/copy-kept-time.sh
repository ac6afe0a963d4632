# Copies newer.html over the report in place, keeping the times it was
# given (those of the report the run read); then passes the logfile on.
sleep 0.05
cp -p newer.html report.html
cat "$1"
