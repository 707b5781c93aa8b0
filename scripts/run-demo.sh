#!/usr/bin/env bash
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/build.sh"
echo "run-demo: the program is not built yet; the library is at build/bin/libupcheck.so"
