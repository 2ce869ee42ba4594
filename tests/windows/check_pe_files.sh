#!/usr/bin/env bash
# Checks the Windows files of one cross-build from their PE headers:
#   check_pe_files.sh TRIPLET STAGE_FOLDER
# TRIPLET is the toolchain (i686-w64-mingw32 or x86_64-w64-mingw32), whose
# objdump reads the files; STAGE_FOLDER holds wirelink.dll, portio.sys (the
# driver's test build) and portio_real.sys. Prints "N passed, M failed".
set -uo pipefail
triplet=$1
stage=$2
objdump=$triplet-objdump

passed=0
failed=0
check() {  # check "what" actual expected
  if [ "$2" == "$3" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAILED: %s\n  got:      %s\n  expected: %s\n' "$1" "$2" "$3"
  fi
}

case $triplet in
  i686-*) format=pei-i386 ;;
  x86_64-*) format=pei-x86-64 ;;
  *) echo "unknown toolchain $triplet" >&2; exit 2 ;;
esac

headers() { "$objdump" -p "$1" 2>&1; }
# Imported DLLs, lower case, sorted, one line.
imports() { headers "$1" | awk '/DLL Name:/ {print tolower($3)}' | sort -u | tr '\n' ' ' | sed 's/ $//'; }

dll=$stage/wirelink.dll
dll_headers=$(headers "$dll")
check "wirelink.dll is a $format DLL" \
  "$(grep -o 'file format [a-z0-9-]*' <<<"$dll_headers")" "file format $format"
characteristics=$(awk '/^Characteristics/ {print $2}' <<<"$dll_headers")
check "wirelink.dll is marked as a DLL (IMAGE_FILE_DLL)" "$(( ${characteristics:-0} & 0x2000 ))" "$((0x2000))"

# Exactly the eight undecorated names, at ordinals 1 to 8, and the explicit
# interface after them (the table lists ordinal minus the base of 1).
exports=$(awk '/\[Ordinal\/Name Pointer\] Table/ {table = 1; next}
               table && /^\t\[ *[0-9]+\] / {gsub(/[][]/, " "); print $1 + 1, $2; next}
               table {table = 0}' <<<"$dll_headers" | sort -n | tr '\n' ',' | sed 's/,$//')
check "wirelink.dll exports" "$exports" \
  "1 Initialize,2 UnInitialize,3 SendByte,4 ReadByte,5 SendWord,6 ReadWord,7 SendBuffer,8 ReadBuffer,9 WirelinkOptionsInit,10 WirelinkOpen,11 WirelinkWrite,12 WirelinkRead,13 WirelinkTransferOptionsInit,14 WirelinkTransfer"
check "wirelink.dll export address table" \
  "$(grep -c '+base\[' <<<"$dll_headers")" "14"

# Only system DLLs: the C and C++ runtimes are linked in.
check "wirelink.dll imports" "$(imports "$dll")" "advapi32.dll kernel32.dll msvcrt.dll"

versions=$(strings -el "$dll")
check "wirelink.dll describes itself" \
  "$(grep -x -c 'I2C communication library' <<<"$versions")" "1"
check "wirelink.dll file version" "$(grep -x -c '1\.0\.0\.59' <<<"$versions")" "2"

# The driver's two builds: native subsystem, kernel imports only; the real one
# reaches the ports through the HAL on 32-bit x86 and by inline instructions
# on x86-64, the test build not at all.
for driver in portio.sys portio_real.sys; do
  driver_headers=$(headers "$stage/$driver")
  check "$driver subsystem" "$(grep -o 'Subsystem.*' <<<"$driver_headers" | grep -o '(.*)')" "(NT native)"
  check "$driver file format" "$(grep -o 'file format [a-z0-9-]*' <<<"$driver_headers")" "file format $format"
done
check "portio.sys (test build) imports" "$(imports "$stage/portio.sys")" "ntoskrnl.exe"
port_functions=$(headers "$stage/portio_real.sys" | grep -o -w -E '(READ|WRITE)_PORT_UCHAR' | sort -u | tr '\n' ' ')
case $triplet in
  i686-*)
    check "portio_real.sys imports" "$(imports "$stage/portio_real.sys")" "hal.dll ntoskrnl.exe"
    check "portio_real.sys port access" "$port_functions" "READ_PORT_UCHAR WRITE_PORT_UCHAR "
    ;;
  *)
    check "portio_real.sys imports" "$(imports "$stage/portio_real.sys")" "ntoskrnl.exe"
    ;;
esac

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
