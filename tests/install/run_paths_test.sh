#!/usr/bin/env bash
# No run path of a program or library, in the build tree or installed, has
# an empty entry (the loader reads one as the working folder, so a program
# started elsewhere would load libraries, Qt's included, from there) or a
# relative one.
#   run_paths_test.sh BUILD_DIR
set -euo pipefail
build=$1

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null

checked=0
while IFS= read -r -d '' file; do
  head -c 4 "$file" | grep -q 'ELF' || continue
  checked=$((checked + 1))
  readelf -d "$file" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\2/p' >"$scratch/paths"
  while IFS= read -r path; do
    IFS=: read -r -a entries <<<"$path:end"
    for entry in "${entries[@]}"; do
      [ "$entry" = end ] && continue
      [ -n "$entry" ] || fail "$file: run path '$path' has an empty entry"
      [[ "$entry" = /* || "$entry" = '$ORIGIN'* ]] || fail "$file: run path '$path' has the relative entry '$entry'"
    done
  done <"$scratch/paths"
done < <(find "$build/bin" "$scratch/prefix" -type f -print0)
[ "$checked" -ge 6 ] || fail "only $checked ELF files found"
echo "run paths OK ($checked files)"
