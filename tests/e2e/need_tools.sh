# shellcheck shell=bash
# need_tools TOOL...: skips the whole test (status 77, which CTest reports as skipped) where a
# tool it needs is missing; under CI=true a missing tool is a failure. Sourced by the terminal's
# and the window's support, each of which has its own `fail`.
need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null && continue
    [ "${CI:-}" = true ] && fail "$tool is not installed"
    echo "SKIP: $tool is not installed"
    exit 77
  done
}
