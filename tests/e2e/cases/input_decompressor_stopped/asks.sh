# Asks for a passphrase on the terminal before it writes anything.
printf 'Passphrase: ' >/dev/tty
read -r answer </dev/tty
cat "$1"
