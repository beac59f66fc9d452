#!/bin/sh
# Runs a program under openbox on the display xvfb-run made, once the window
# manager has taken the display (its --startup command runs then).
ready=$(mktemp -u)
openbox --startup "touch $ready" &
tries=0
while [ ! -e "$ready" ] && [ $tries -lt 300 ]; do
  sleep 0.1
  tries=$((tries + 1))
done
rm -f "$ready"
exec "$@"
