#!/bin/sh
# A browser that fails to start.
echo "portal_broken_browser: cannot start" >&2
exit 3
