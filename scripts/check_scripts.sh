#!/usr/bin/env bash
# Checks every tracked shell script with shellcheck: the *.sh files and any other file whose first
# line starts it with sh or bash. Files they source are followed (see .shellcheckrc). Exits 1 on
# any finding, at any severity.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts=()
while IFS= read -r -d '' file; do
  [ -f "$file" ] || continue
  shebang='^#! */(usr/)?bin/(env +)?(ba)?sh( |$)'
  if [[ $file == *.sh ]] || head -n 1 -- "$file" | grep -qE "$shebang"; then
    scripts+=("$file")
  fi
done < <(git ls-files -z)
shellcheck -x -- "${scripts[@]}" ||
  { echo "shellcheck: the scripts above have findings"; exit 1; }
echo "shellcheck: ${#scripts[@]} scripts clean"
