#!/bin/sh
# Stand-in for the external browser in the skin's tests: appends its arguments, one per
# line, to the file named by SKIN_BROWSER_RECORD.
[ -n "$SKIN_BROWSER_RECORD" ] || exit 1
for argument in "$@"; do printf '%s\n' "$argument"; done >>"$SKIN_BROWSER_RECORD"
