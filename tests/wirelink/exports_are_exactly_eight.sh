#!/bin/sh
# The library shows exactly its eight functions, nothing else.
set -eu
expected="Initialize ReadBuffer ReadByte ReadWord SendBuffer SendByte SendWord UnInitialize"
actual=$(nm -D --defined-only "$1" | awk '{print $3}' | sed 's/@.*//' | sort | tr '\n' ' ' | sed 's/ $//')
if [ "$actual" != "$expected" ]; then
  echo "exported: $actual"
  echo "expected: $expected"
  exit 1
fi
echo "exactly the eight exports"
