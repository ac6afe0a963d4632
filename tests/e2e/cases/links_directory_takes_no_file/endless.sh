exec yes "$(cat "$1")"
