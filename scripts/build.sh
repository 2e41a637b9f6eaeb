#!/usr/bin/env bash
# Configures and builds one build tree: build.sh DIR [cmake options...]
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "usage: $0 DIR [cmake options...]" >&2
  exit 2
fi
dir=$1
shift
cmake -S "$(cd "$(dirname "$0")/.." && pwd)" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
