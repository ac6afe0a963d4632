# Closes its output at once and fails.
exit 1
