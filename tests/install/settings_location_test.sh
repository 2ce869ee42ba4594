#!/usr/bin/env bash
# Where horalux_demo keeps its settings: beside the program while that folder
# is writable, else in the user's configuration folder, in the same format.
#   settings_location_test.sh BUILD_DIR
set -euo pipefail
build=$1

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
fail() { echo "FAIL: $*" >&2; exit 1; }
unset WIRELINK_SIM_FAULT WIRELINK_SIM_STATE WIRELINK_SIM_TRACE WIRELINK_SIM_PORT WIRELINK_SIM_SUBADDRESS XDG_CONFIG_HOME

# One start of the program that reads the chip and exits; it writes its
# settings file at start. Any message (the library not found, the settings
# not written, a failed read) fails the test.
run_demo() {  # PREFIX HOME [command prefix...]
  local prefix=$1 home=$2
  shift 2
  # A message box that waits for a click would hold the program: 60 s at most.
  "$@" env HOME="$home" XDG_RUNTIME_DIR="$home" QT_QPA_PLATFORM=offscreen \
    timeout 60 "$prefix/bin/horalux_demo" --backend sim --screenshot "$home/window.png" 2>"$scratch/stderr" \
    || fail "horalux_demo failed: $(cat "$scratch/stderr")"
  ! grep -q 'Error' "$scratch/stderr" || fail "horalux_demo: $(cat "$scratch/stderr")"
  [ -s "$home/window.png" ] || fail "no picture of the window"
}

# A writable program folder (a copied tree): the file lies beside the program.
writable=$scratch/writable
cmake --install "$build" --prefix "$writable" >/dev/null
mkdir -m 700 "$scratch/home1"
run_demo "$writable" "$scratch/home1"
[ -s "$writable/bin/horalux_demo.ini" ] || fail "no settings beside a program in a writable folder"
[ ! -e "$scratch/home1/.config/horalux_demo" ] || fail "a writable program folder used the configuration folder"

# A program folder the user cannot write (an installed program).
installed=$scratch/installed
cmake --install "$build" --prefix "$installed" >/dev/null
home2=$scratch/home2
mkdir -m 700 "$home2"
if [ "$(id -u)" -eq 0 ]; then
  # root writes everywhere: run as nobody, as an ordinary user runs it.
  chown 65534:65534 "$home2"
  run_demo "$installed" "$home2" setpriv --reuid=65534 --regid=65534 --clear-groups
else
  chmod a-w "$installed/bin"
  run_demo "$installed" "$home2"
  chmod u+w "$installed/bin"
fi
[ ! -e "$installed/bin/horalux_demo.ini" ] || fail "settings written beside an installed program"
kept=$home2/.config/horalux_demo/horalux_demo.ini
[ -s "$kept" ] || fail "no settings in the configuration folder"
cmp -s "$kept" "$writable/bin/horalux_demo.ini" || fail "the two settings files differ in content"
echo "settings location OK"
