#!/usr/bin/env bash
# Configures and builds one build tree: build.sh DIR [cmake options...]. Compiles through ccache
# where it is installed (scripts/compiler_cache.sh); JOBS sets the parallel jobs (all cores).
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "usage: $0 DIR [cmake options...]" >&2
  exit 2
fi
top=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=compiler_cache.sh
source "$top/scripts/compiler_cache.sh"
dir=$1
shift
cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$dir" -j"${JOBS:-$(nproc)}"
