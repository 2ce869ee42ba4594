#!/usr/bin/env bash
# cmake --install into a temporary prefix, then use the tree as outside
# programs do: the C example through pkg-config, a CMake project through
# find_package(wirelink), and the installed programs through their RPATH.
#   install_test.sh BUILD_DIR SOURCE_DIR LIBDIR VERSION
set -euo pipefail
build=$1 source=$2 libdir=$3 version=$4

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

# A clean environment for the simulated bench, whatever the caller has set.
unset WIRELINK_SIM_FAULT WIRELINK_SIM_STATE WIRELINK_SIM_TRACE WIRELINK_SIM_PORT WIRELINK_SIM_SUBADDRESS
export WIRELINK_BACKEND=sim

cmake --install "$build" --prefix "$prefix" >/dev/null

# The library with its SONAME and the usual link chain.
[ "$(readlink "$prefix/$libdir/libwirelink.so")" = libwirelink.so.1 ] || fail "libwirelink.so does not point to libwirelink.so.1"
[ "$(readlink "$prefix/$libdir/libwirelink.so.1")" = libwirelink.so.1.0.0 ] || fail "libwirelink.so.1 does not point to libwirelink.so.1.0.0"
readelf -d "$prefix/$libdir/libwirelink.so.1.0.0" | grep -q 'SONAME.*\[libwirelink.so.1\]' || fail "SONAME is not libwirelink.so.1"

# The programs find the library in their own prefix and nowhere in the build tree.
for program in horalux horalux_demo; do
  rpath=$(readelf -d "$prefix/bin/$program" | sed -n 's/.*\(RUNPATH\|RPATH\).*\[\(.*\)\]/\2/p')
  [ "$rpath" = "\$ORIGIN/../$libdir:\$ORIGIN" ] || fail "$program has RPATH '$rpath'"
done

# The C example through pkg-config, compiled against the installed tree only.
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
[ "$(pkg-config --modversion wirelink)" = "$version" ] || fail "pkg-config version is not $version"
[ "$(pkg-config --variable=includedir wirelink)" -ef "$prefix/include" ] || fail "pkg-config includedir is outside the prefix"
cc -std=c11 -Wall -Wextra -Werror "$source/examples/read_clock.c" $(pkg-config --cflags --libs wirelink) -o "$scratch/read_clock"
clock=$(LD_LIBRARY_PATH=$prefix/$libdir "$scratch/read_clock")
[[ $clock =~ ^20[0-9]{2}-(0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])\ ([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]$ ]] \
  || fail "read_clock printed '$clock'"
# The bench starts at the host's local time.
host=$(date +%s)
chip=$(date -d "$clock" +%s)
(( chip - host < 5 && host - chip < 5 )) || fail "read_clock: chip $clock, host $(date '+%F %T')"

# A CMake project through find_package(wirelink).
cmake -S "$source/tests/install/consumer" -B "$scratch/consumer" -G Ninja \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$scratch/consumer" >/dev/null
registers=$("$scratch/consumer/wirelink_consumer")
[[ $registers =~ ^seconds\ [0-5]?[0-9]\ temperature\ 0x09[A-D][0-9A-F]$ ]] || fail "consumer printed '$registers'"

# The installed programs: versions, and a bus read through the RPATH.
[ "$("$prefix/bin/horalux" --version)" = "horalux $version" ] || fail "horalux --version"
[ "$("$prefix/bin/horalux_demo" --version)" = "horalux_demo (Horalux SMBus Test Application) $version" ] \
  || fail "horalux_demo --version"
"$prefix/bin/horalux" clock | grep -Eq '[0-9]{2}:[0-9]{2}:[0-9]{2}' || fail "installed horalux cannot read the clock"

# Desktop entry and icon.
desktop=$prefix/share/applications/horalux_demo.desktop
grep -qx 'Exec=horalux_demo' "$desktop" || fail "desktop entry does not start horalux_demo"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$desktop"; fi
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/horalux_demo.svg" || fail "icon is not an SVG"

# Manual pages and completion; the files only a Debian package carries stay out.
for page in man1/horalux.1.gz man1/horalux_demo.1.gz man3/wirelink.3.gz; do
  gzip -t "$prefix/share/man/$page" || fail "manual page $page"
done
grep -q 'complete -F _horalux horalux' "$prefix/share/bash-completion/completions/horalux" || fail "no bash completion"
grep -qx '#compdef horalux' "$prefix/share/zsh/vendor-completions/_horalux" || fail "no zsh completion"
[ ! -e "$prefix/share/doc/horalux" ] && [ ! -e "$prefix/share/lintian" ] || fail "Debian files in a plain install"
echo "install tree OK"
