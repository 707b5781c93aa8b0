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
    # One server for all the tests, up between them; it ends by itself two minutes
    # after the last one. Wine's own service processes are started here too, with no
    # terminal or pipe of a test runner: they live as long as the server does.
    "$server" --persistent=120 </dev/null >/dev/null 2>&1
    "$wine" cmd /c exit </dev/null >/dev/null 2>&1
    ;;
  stop)
    "$server" --kill || true
    ;;
  *)
    echo "usage: $0 start|stop PREFIX" >&2
    exit 2
    ;;
esac
