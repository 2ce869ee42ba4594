#!/bin/sh
# The library shows exactly its eight functions under the first version node,
# the explicit interface under the second and the generic transfers under the
# third, nothing else.
set -eu
symbols=$(nm -D --defined-only "$1" | awk '$2 == "T" {print $3}' | sort)
eight=$(echo "$symbols" | sed -n 's/@@WIRELINK_1\.0$//p' | tr '\n' ' ' | sed 's/ $//')
explicit=$(echo "$symbols" | sed -n 's/@@WIRELINK_1\.1$//p' | tr '\n' ' ' | sed 's/ $//')
transfers=$(echo "$symbols" | sed -n 's/@@WIRELINK_1\.2$//p' | tr '\n' ' ' | sed 's/ $//')
others=$(echo "$symbols" | grep -v '@@WIRELINK_1\.[012]$' || true)
status=0
if [ "$eight" != "Initialize ReadBuffer ReadByte ReadWord SendBuffer SendByte SendWord UnInitialize" ]; then
  echo "WIRELINK_1.0: $eight"; status=1
fi
if [ "$explicit" != "WirelinkOpen WirelinkOptionsInit WirelinkRead WirelinkWrite" ]; then
  echo "WIRELINK_1.1: $explicit"; status=1
fi
if [ "$transfers" != "WirelinkTransfer WirelinkTransferOptionsInit" ]; then
  echo "WIRELINK_1.2: $transfers"; status=1
fi
if [ -n "$others" ]; then
  echo "unversioned or foreign: $others"; status=1
fi
[ $status -eq 0 ] && echo "exactly the eight exports, the explicit interface and the generic transfers"
exit $status
