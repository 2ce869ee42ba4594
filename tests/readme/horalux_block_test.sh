#!/usr/bin/env bash
# The README's block of horalux examples, pasted line by line into a shell at
# the top of a source tree whose build/bin holds the programs: every line
# ends as the README says (exit 0 unless its comment says "(exit N)"), and
# what one command writes to the chip the next one finds.
#   horalux_block_test.sh README BIN_DIR
set -euo pipefail
readme=$1 bindir=$2

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

awk '
  /^```sh$/ { inside = 1; block = ""; next }
  /^```/ { if (inside && block ~ /horalux detect/) printf "%s", block; inside = 0; next }
  inside { block = block $0 "\n" }
' "$readme" >"$scratch/block.sh"
[ -s "$scratch/block.sh" ] || fail "no sh block with 'horalux detect' in the README"

tree=$scratch/tree
mkdir -p "$tree/build"
ln -s "$bindir" "$tree/build/bin"

# Each line, then a check of its exit code.
{
  number=0
  while IFS= read -r line; do
    number=$((number + 1))
    if [[ -z "${line//[[:space:]]/}" || "$line" =~ ^[[:space:]]*# ]]; then
      continue
    fi
    expected=0
    if [[ "$line" =~ \(exit\ ([0-9]+)\) ]]; then
      expected=${BASH_REMATCH[1]}
    fi
    printf '%s\n' "$line"
    printf 'code=$?; [ "$code" -eq %d ] || { echo "FAIL: line %d ended with $code, not %d: %q" >&2; exit 1; }\n' \
      "$expected" "$number" "$expected" "$line"
  done <"$scratch/block.sh"
} >"$scratch/run.sh"

(
  cd "$tree"
  env -u WIRELINK_BACKEND -u WIRELINK_SIM_STATE -u WIRELINK_SIM_FAULT -u WIRELINK_SIM_TRACE -u WIRELINK_SIM_PORT \
    -u WIRELINK_SIM_SUBADDRESS -u WIRELINK_DEBUG bash "$scratch/run.sh" </dev/null >"$scratch/out" 2>"$scratch/err"
) || fail "the README's horalux block:
$(cat "$scratch/err")"

# The value written by "set 8 0x48" is in the RAM saved by the next command.
[ "$(od -An -tx1 -N1 "$tree/board17.bin" | tr -d ' ')" = 48 ] \
  || fail "register 8 did not keep the value written by the command before"
echo "the README's horalux block runs as written"
