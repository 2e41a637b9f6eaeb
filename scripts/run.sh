#!/usr/bin/env bash
# Sets everything up, builds build/quennick and starts it in the current directory.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh" "$top/build"
exec "$top/build/quennick"
