#!/usr/bin/env bash
# Where horalux_demo keeps its settings: beside the program in a folder it was
# copied into (with its library), in the user's configuration folder when it
# is installed (bin/ apart from lib/), whoever runs it and whether or not its
# folder can be written; the same format in both places.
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
run_demo() {  # PROGRAM HOME [command prefix...]
  local program=$1 home=$2
  shift 2
  # A message box that waits for a click would hold the program: 60 s at most.
  "$@" env HOME="$home" XDG_RUNTIME_DIR="$home" QT_QPA_PLATFORM=offscreen \
    timeout 60 "$program" --backend sim --screenshot "$home/window.png" 2>"$scratch/stderr" \
    || fail "horalux_demo failed: $(cat "$scratch/stderr")"
  ! grep -q 'Error' "$scratch/stderr" || fail "horalux_demo: $(cat "$scratch/stderr")"
  [ -s "$home/window.png" ] || fail "no picture of the window"
}

# A copied folder: the program and its library side by side.
copied=$scratch/copied
mkdir "$copied"
cp "$build/bin/horalux_demo" "$build"/bin/libwirelink.so* "$copied/"
mkdir -m 700 "$scratch/home1"
run_demo "$copied/horalux_demo" "$scratch/home1"
[ -s "$copied/horalux_demo.ini" ] || fail "no settings beside a program in a copied folder"
[ ! -e "$scratch/home1/.config/horalux_demo" ] || fail "a copied program used the configuration folder"

# An installed program whose folder its user can write (root can write
# /usr/bin): the settings still go to the user's configuration folder.
writable=$scratch/writable
cmake --install "$build" --prefix "$writable" >/dev/null
mkdir -m 700 "$scratch/home2"
run_demo "$writable/bin/horalux_demo" "$scratch/home2"
[ ! -e "$writable/bin/horalux_demo.ini" ] || fail "settings written beside an installed program in a writable folder"
[ -s "$scratch/home2/.config/horalux_demo/horalux_demo.ini" ] || fail "no settings in the configuration folder"

# A program folder the user cannot write.
installed=$scratch/installed
cmake --install "$build" --prefix "$installed" >/dev/null
home3=$scratch/home3
mkdir -m 700 "$home3"
if [ "$(id -u)" -eq 0 ]; then
  # root writes everywhere: run as nobody, as an ordinary user runs it.
  chown 65534:65534 "$home3"
  run_demo "$installed/bin/horalux_demo" "$home3" setpriv --reuid=65534 --regid=65534 --clear-groups
else
  chmod a-w "$installed/bin"
  run_demo "$installed/bin/horalux_demo" "$home3"
  chmod u+w "$installed/bin"
fi
[ ! -e "$installed/bin/horalux_demo.ini" ] || fail "settings written beside an installed program"
kept=$home3/.config/horalux_demo/horalux_demo.ini
[ -s "$kept" ] || fail "no settings in the configuration folder"
cmp -s "$kept" "$copied/horalux_demo.ini" || fail "the settings files differ in content"
echo "settings location OK"
