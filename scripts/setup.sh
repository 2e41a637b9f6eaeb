#!/usr/bin/env bash
# Installs the Debian packages that are missing, as root or through sudo: setup.sh program for
# what building the program needs, setup.sh (or setup.sh all) for that and what the tests add.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
case "${1:-all}" in
  program) lists=("$here/packages.txt") ;;
  all) lists=("$here/packages.txt" "$here/packages-test.txt") ;;
  *) echo "usage: $0 [program|all]" >&2; exit 2 ;;
esac
mapfile -t wanted < <(cat "${lists[@]}" | grep -v '^#' | sed '/^$/d')
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
# The build downloads the console font's package, which needs the package lists.
if [ ${#missing[@]} -gt 0 ] || ! apt-cache show console-setup-linux >/dev/null 2>&1; then
  $sudo apt-get update
fi
if [ ${#missing[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
