#!/bin/sh
# Stand-in for the updater: records how it was started (argument count, then one argument a
# line) in renovex-started.txt beside itself, and ends.
dir=$(dirname "$0")
{ echo "$#"; for argument in "$@"; do echo "$argument"; done; } > "$dir/renovex-started.tmp"
mv "$dir/renovex-started.tmp" "$dir/renovex-started.txt"
