#!/usr/bin/env bash
# Every ```c block of the README builds against the library's public header
# and links with the library, as written. A block without main() is the body
# of one, its #include lines above it.
#   c_blocks_test.sh README INCLUDE_DIR LIBRARY_DIR CC
set -euo pipefail
readme=$1 include=$2 libdir=$3 cc=$4

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

awk -v dir="$scratch" '
  /^```c$/ { n++; file = sprintf("%s/block%02d.c", dir, n); inside = 1; printf "" > file; next }
  /^```/ { inside = 0; next }
  inside { print > file }
' "$readme"

count=0
for block in "$scratch"/block*.c; do
  [ -e "$block" ] || break
  count=$((count + 1))
  source=$block
  if ! grep -q '\bmain *(' "$block"; then
    source=${block%.c}-main.c
    {
      grep '^#include' "$block" || true
      echo 'int main(void) {'
      grep -v '^#include' "$block" || true
      echo '  return 0;'
      echo '}'
    } >"$source"
  fi
  "$cc" -std=c11 -Wall -Wextra -Werror -Wno-unused-variable -Wno-unused-but-set-variable \
    -I"$include" "$source" -L"$libdir" -lwirelink -o "${source%.c}" 2>"$scratch/errors" \
    || fail "C block $count of the README does not build:
$(cat -n "$source")
$(cat "$scratch/errors")"
done
[ "$count" -gt 0 ] || fail "no C block in the README"
echo "$count C block(s) of the README build"
