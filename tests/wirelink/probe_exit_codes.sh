#!/bin/sh
# wirelink-probe's exit code and message for each kind of result.
probe=$1
failures=0

check() {
  expected_code=$1 expected_text=$2
  shift 2
  output=$("$@" 2>&1)
  code=$?
  if [ "$code" -ne "$expected_code" ] || ! printf '%s' "$output" | grep -q -- "$expected_text"; then
    echo "FAIL: $* -> exit $code (expected $expected_code with '$expected_text')"
    printf '%s\n' "$output" | sed 's/^/    /'
    failures=$((failures + 1))
  else
    echo "ok: $* -> $code"
  fi
}

unset WIRELINK_SIM_STATE WIRELINK_SIM_TRACE WIRELINK_SIM_SUBADDRESS WIRELINK_SIM_PORT WIRELINK_SIM_FAULT
check 0 "^40: 09 [0-9A-F][0-9A-F] " "$probe" --backend sim
check 2 "no device answers at 0xD2" "$probe" --backend sim --sub 1
check 2 "no device answers at 0xD0" env WIRELINK_SIM_FAULT=absent "$probe" --backend sim
check 2 "SDA stayed low after 9 clocks" env WIRELINK_DEBUG=1 WIRELINK_SIM_FAULT=stuck-sda "$probe" --backend sim
check 3 "could not be opened" "$probe" --backend lpt9
check 3 "could not be opened" "$probe" --backend sim --port 2F8
check 1 "sub-address (0-7)" "$probe" --sub 8
check 1 "hexadecimal port address" "$probe" --port 37G
check 1 "hexadecimal port address" "$probe" --port
check 1 "unknown option" "$probe" --fast

[ "$failures" -eq 0 ] || exit 1
