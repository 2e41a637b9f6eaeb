#!/usr/bin/env bash
# Installs what the program's build needs, builds build/quennick (without the tests and
# benchmarks) and starts it in the current directory.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" program
"$top/scripts/build.sh" "$top/build" -DBUILD_TESTING=OFF
exec "$top/build/quennick"
