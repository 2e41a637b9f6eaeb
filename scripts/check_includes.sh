#!/usr/bin/env bash
# The two includes that the layers' include views cannot refuse: a path through a parent folder
# ("../"), which reaches round any view, and a header of another subsystem's private/ folder.
# Checks every .cpp and .h under ROOT (src/ by default); a file's subsystem is its first folder
# there, and a file at the top belongs to none. Prints each such include and exits 1 if any.
set -euo pipefail
root=${1:-$(dirname "$0")/../src}
found=0
while IFS= read -r hit; do
  file=${hit%%:*}
  rest=${hit#*:}
  line=${rest%%:*}
  text=${rest#*:}
  [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"\<]([^\"\>]*) ]] || continue
  path=${BASH_REMATCH[1]}
  relative=${file#"$root"/}
  own=${relative%%/*}
  [ "$own" = "$relative" ] && own=""
  owner=${path%%/*}
  [ "$owner" = private ] && owner=$own
  if [[ /$path/ == */../* ]]; then
    echo "$file:$line: include through a parent folder: $path"
    found=1
  elif [[ /$path/ == */private/* && $owner != "$own" ]]; then
    echo "$file:$line: include of $owner's private header: $path"
    found=1
  fi
done < <(grep -rnE --include='*.cpp' --include='*.h' '^[[:space:]]*#[[:space:]]*include' "$root")
exit "$found"
