#!/usr/bin/env bash
# Builds wirelink.dll and both builds of the PORTIO driver with MinGW-w64,
# checks their PE files, and runs the library's tests under Wine.
#
#   tests/windows/run_windows_tests.sh [FOLDER]     (default: build-windows)
#
# FOLDER/i686 is the 32-bit build, the one Windows users get; FOLDER/x86_64
# builds the same sources for 64-bit Windows. Under Wine each build runs that
# this machine can run: 32-bit code needs wine32 and a kernel that executes
# 32-bit programs, 64-bit code needs wine64. The Wine prefixes live in FOLDER
# and are made once (one wineboot), then reused.
#
# Exit status: 0 all passed, 1 something failed, 77 skipped (no i686 MinGW-w64
# toolchain, or no Wine that can run any of the builds).
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
folder=${1:-"$root/build-windows"}
mkdir -p "$folder"
folder=$(cd "$folder" && pwd)
jobs=$(( $(nproc) < 2 ? $(nproc) : 2 ))

passed=0
failed=0
# Adds the "N passed, M failed" line of a log to the totals; a log without
# one (a crash) counts as one failure.
tally() {
  local line
  line=$(tr -d '\r' <"$1" | grep -E '^[0-9]+ passed, [0-9]+ failed$' | tail -n 1)
  if [ -z "$line" ]; then
    echo "FAILED: $2 ended without a result line"
    failed=$((failed + 1))
    return
  fi
  passed=$((passed + $(cut -d' ' -f1 <<<"$line")))
  failed=$((failed + $(cut -d' ' -f3 <<<"$line")))
}

if ! command -v i686-w64-mingw32-g++ >/dev/null 2>&1; then
  echo "skipped: the i686 MinGW-w64 toolchain is not installed (g++-mingw-w64-i686)"
  exit 77
fi

architectures=(i686)
if command -v x86_64-w64-mingw32-g++ >/dev/null 2>&1; then
  architectures+=(x86_64)
fi

for arch in "${architectures[@]}"; do
  echo "== $arch: cross-build"
  if ! cmake -S "$root" -B "$folder/$arch" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-$arch.cmake" \
      -DCMAKE_BUILD_TYPE=Release \
      "-DHORALUX_SUBSYSTEMS=wirelink;portio;tests/windows" \
      -DHORALUX_BUILD_TESTS=OFF -DHORALUX_BUILD_BENCH=OFF -DHORALUX_BUILD_GUI=OFF >/dev/null ||
     ! cmake --build "$folder/$arch" -j "$jobs"; then
    echo "FAILED: the $arch cross-build"
    echo "0 passed, 1 failed"
    exit 1
  fi
  echo "== $arch: PE files"
  "$root/tests/windows/check_pe_files.sh" "$arch-w64-mingw32" "$folder/$arch/wine-stage" | tee "$folder/$arch/pe-files.log"
  tally "$folder/$arch/pe-files.log" "the $arch PE checks"
done

# The Wine loaders, called directly: Debian's wine wrapper prefers the 32-bit
# loader whenever it is installed, even where it cannot run.
wine_loader() {
  case $1 in
    i686) for loader in /usr/lib/wine/wine "$(command -v wine 2>/dev/null)"; do
            [ -x "$loader" ] && "$loader" --version >/dev/null 2>&1 && { echo "$loader"; return; }
          done ;;
    x86_64) for loader in /usr/lib/wine/wine64 "$(command -v wine64 2>/dev/null)"; do
              [ -x "$loader" ] && "$loader" --version >/dev/null 2>&1 && { echo "$loader"; return; }
            done ;;
  esac
}

ran_wine=0
for arch in "${architectures[@]}"; do
  loader=$(wine_loader "$arch")
  if [ -z "$loader" ]; then
    echo "== $arch: not run under Wine: no Wine here runs $arch code"
    continue
  fi
  ran_wine=1
  winearch=$([ "$arch" = i686 ] && echo win32 || echo win64)
  stage=$folder/$arch/wine-stage
  (
    export WINEPREFIX=$folder/wineprefix-$winearch WINEARCH=$winearch WINELOADER=$loader
    export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    unset DISPLAY WAYLAND_DISPLAY
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      echo "== $arch: new Wine prefix $WINEPREFIX"
      timeout 300 "$loader" wineboot -i >/dev/null 2>&1
      # The direct suite runs as a program that Wine shows the older family.
      timeout 120 "$loader" reg add 'HKCU\Software\Wine\AppDefaults\wirelink_direct_test.exe' \
        /v Version /d win98 /f >/dev/null 2>&1
      # Services started before the prefix is complete time out: let it settle.
      wineserver -w
    fi
    cp -f "$stage/wirelink_wine_test.exe" "$stage/wirelink_direct_test.exe"
    cd "$stage" || exit 1
    for program in wirelink_wine_test.exe wirelink_direct_test.exe; do
      echo "== $arch: $program under Wine"
      timeout 300 "$loader" "$program" 2>&1 | tee "$folder/$arch/${program%.exe}.log"
    done
    wineserver -w
  )
  tally "$folder/$arch/wirelink_wine_test.log" "the $arch driver suite"
  tally "$folder/$arch/wirelink_direct_test.log" "the $arch direct suite"
done

echo "windows: $passed passed, $failed failed"
if [ "$failed" -ne 0 ]; then
  exit 1
fi
if [ "$ran_wine" -eq 0 ]; then
  echo "skipped: Wine cannot run any of the builds here (install wine64, or wine32 where 32-bit code runs)"
  exit 77
fi
