#!/bin/sh
# The private Wine prefix that the Windows tests share: "start" creates it once (the
# slow first boot) and starts one Wine server for all the tests, "stop" ends it.
set -eu
action=$1
export WINEPREFIX="$2"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
server=/usr/lib/wine/wineserver
case "$action" in
  start)
    if [ ! -f "$WINEPREFIX/.warm" ]; then
      rm -rf "$WINEPREFIX"
      "$wine" wineboot --init >/dev/null 2>&1
      "$server" --wait
      touch "$WINEPREFIX/.warm"
    fi
    # Stays up between the tests; ends by itself a minute after the last one.
    "$server" --persistent=60 </dev/null >/dev/null 2>&1
    ;;
  stop)
    "$server" --kill || true
    ;;
  *)
    echo "usage: $0 start|stop PREFIX" >&2
    exit 2
    ;;
esac
