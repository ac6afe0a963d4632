# Stands for the analyser's next run, which writes a newer report while
# this run still reads its logfile; then passes the logfile through.
printf '<html><body>newer report</body></html>\n' >report.new
mv report.new report.html
cat "$1"
