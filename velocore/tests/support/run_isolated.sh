#!/usr/bin/env bash
# Runs one test command in a private network namespace (every loopback port is free there,
# nothing leaves the machine) with its own Xvfb display, and stops the display afterwards.
# Usage: run_isolated.sh COMMAND [ARGS...]
set -euo pipefail
if [ "${VELOCORE_ISOLATED_INSIDE:-}" != 1 ]; then
  exec unshare -n env VELOCORE_ISOLATED_INSIDE=1 "$0" "$@"
fi
ip link set lo up
# Xvfb picks a free display number itself (lock files are shared with other tests).
fifo=$(mktemp -u); mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null || true; rm -f "$fifo"' EXIT
read -r number <"$fifo"
display=:$number
export DISPLAY=$display
# Tests run as root, where Chromium's sandbox cannot start; the product keeps it on.
export QTWEBENGINE_DISABLE_SANDBOX=1
"$@"
