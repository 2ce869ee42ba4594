#!/usr/bin/env bash
# Builds the Debian packages from the build folder with CPack and checks what
# a user gets: the four packages, their fields and exact dependencies, the
# library's shlibs and symbols, each package's file list, that they install
# together into a throwaway root (dpkg --root; dpkg -x for each when not run
# as root) and run from there, and that lintian finds no error or warning.
#   package_test.sh BUILD_DIR LIBDIR VERSION
set -euo pipefail
build=$1 libdir=$2 version=$3

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
unset WIRELINK_SIM_FAULT WIRELINK_SIM_STATE WIRELINK_SIM_TRACE WIRELINK_SIM_PORT WIRELINK_SIM_SUBADDRESS WIRELINK_BACKEND

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 \
  || { cat "$scratch/cpack.log"; fail "cpack failed"; }
arch=$(dpkg --print-architecture)
packages=(libwirelink1 libwirelink-dev horalux horalux-demo)
# The Python package comes with every build that found pybind11.
python=false
if [ -e "$build/python/horalux/__init__.py" ]; then
  python=true
  packages+=(python3-horalux)
fi
debs=()
for package in "${packages[@]}"; do debs+=("$scratch/out/${package}_${version}_$arch.deb"); done
[ "$(cd "$scratch/out" && ls ./*.deb | sed 's|^\./||' | sort)" = "$(printf '%s\n' "${debs[@]##*/}" | sort)" ] \
  || fail "packages written: $(ls "$scratch/out"/*.deb)"

deb() { echo "$scratch/out/${1}_${version}_$arch.deb"; }
field() { dpkg-deb -f "$(deb "$1")" "$2"; }
# The package names in a Depends field, one a line.
names() { tr ',|' '\n\n' <<<"$1" | sed 's/(.*//; s/ //g' | sed '/^$/d'; }
same_library="libwirelink1 (= $version)"

while read -r package section needed; do
  [ -n "$package" ] || continue
  [ "$(field "$package" Package)" = "$package" ] || fail "$package: Package: $(field "$package" Package)"
  [ "$(field "$package" Version)" = "$version" ] || fail "$package: Version: $(field "$package" Version)"
  [ "$(field "$package" Section)" = "$section" ] || fail "$package: Section: $(field "$package" Section)"
  [ "$(field "$package" Source)" = horalux ] || fail "$package: Source: $(field "$package" Source)"
  [ -n "$(field "$package" Maintainer)" ] || fail "$package: no Maintainer"
  depends=$(field "$package" Depends)
  for name in $needed; do
    grep -qxF "$name" <(names "$depends") || fail "$package: Depends lacks $name: $depends"
  done
  # Every package but the library's own needs exactly this build's library.
  if [ "$package" != libwirelink1 ]; then
    tr ',' '\n' <<<"$depends" | sed 's/^ *//' | grep -qxF "$same_library" \
      || fail "$package: Depends lacks '$same_library': $depends"
  fi
  if [ "$package" != horalux-demo ]; then
    ! grep -qi qt <<<"$depends" || fail "$package depends on Qt: $depends"
  fi
done <<LIST
libwirelink1 libs libc6 libstdc++6
libwirelink-dev libdevel libwirelink1
horalux electronics libc6 libstdc++6 libwirelink1
horalux-demo electronics libqt6widgets6 libqt6gui6 libqt6core6 libc6 libstdc++6 libwirelink1
$($python && echo "python3-horalux python libc6 libstdc++6 libwirelink1 python3")
LIST
[ "$(field libwirelink-dev Depends)" = "$same_library" ] || fail "libwirelink-dev: Depends: $(field libwirelink-dev Depends)"

# The library's control files: shlibs for any 1.x, symbols for exactly the
# eight functions of WIRELINK_1.0, the four of WIRELINK_1.1 and the two of
# WIRELINK_1.2 it exports, with the three version nodes.
control=$scratch/control
dpkg-deb -e "$(deb libwirelink1)" "$control"
[ "$(cat "$control/shlibs")" = "libwirelink 1 libwirelink1 (>= $version)" ] || fail "shlibs: $(cat "$control/shlibs")"
grep -qx 'activate-noawait ldconfig' "$control/triggers" || fail "libwirelink1 does not activate the ldconfig trigger"
dpkg-deb -x "$(deb libwirelink1)" "$scratch/library"
exported=$(nm -D --defined-only "$scratch/library/usr/$libdir/libwirelink.so.1" |
  awk '{name = $3; if ($2 == "A") name = name "@" name; sub(/@@/, "@", name); print name}' | sort)
listed=$(sed -n 's/^ \([^ ]*\) .*/\1/p' "$control/symbols" | sort)
[ "$exported" = "$listed" ] || fail "symbols file lists '$listed', the library exports '$exported'"
[ "$(wc -l <<<"$exported")" -eq 17 ] || fail "the library exports $(wc -l <<<"$exported") symbols"

# Each package's files.
contents() { dpkg-deb -c "$(deb "$1")" | awk '{print $6}' | sed 's|^\./||; /\/$/d' | sort; }
expected() { sed '/^$/d' | sort; }
diff -u <(expected <<LIST
usr/$libdir/libwirelink.so.1
usr/$libdir/libwirelink.so.1.0.0
usr/share/doc/libwirelink1/changelog.gz
usr/share/doc/libwirelink1/copyright
usr/share/lintian/overrides/libwirelink1
LIST
) <(contents libwirelink1) || fail "libwirelink1: unexpected file list"
config=$(contents libwirelink-dev | sed -n 's|.*/\(wirelinkTargets-[a-z]*\.cmake\)$|\1|p')
diff -u <(expected <<LIST
usr/include/wirelink.h
usr/$libdir/libwirelink.so
usr/$libdir/pkgconfig/wirelink.pc
usr/$libdir/cmake/wirelink/wirelinkConfig.cmake
usr/$libdir/cmake/wirelink/wirelinkConfigVersion.cmake
usr/$libdir/cmake/wirelink/wirelinkTargets.cmake
usr/$libdir/cmake/wirelink/${config:-wirelinkTargets-CONFIG.cmake}
usr/share/doc/libwirelink-dev/changelog.gz
usr/share/doc/libwirelink-dev/copyright
usr/share/doc/libwirelink-dev/examples/read_clock.c
usr/share/man/man3/wirelink.3.gz
LIST
) <(contents libwirelink-dev) || fail "libwirelink-dev: unexpected file list"
diff -u <(expected <<LIST
usr/bin/horalux
usr/share/bash-completion/completions/horalux
usr/share/zsh/vendor-completions/_horalux
usr/share/doc/horalux/README.Debian
usr/share/doc/horalux/changelog.gz
usr/share/doc/horalux/copyright
usr/share/libsigrokdecode/decoders/horalux/__init__.py
usr/share/libsigrokdecode/decoders/horalux/pd.py
usr/share/libsigrokdecode/decoders/horalux_lines/__init__.py
usr/share/libsigrokdecode/decoders/horalux_lines/pd.py
usr/share/man/man1/horalux.1.gz
LIST
) <(contents horalux) || fail "horalux: unexpected file list"
diff -u <(expected <<LIST
usr/bin/horalux_demo
usr/share/applications/horalux_demo.desktop
usr/share/icons/hicolor/scalable/apps/horalux_demo.svg
usr/share/doc/horalux-demo/README.Debian
usr/share/doc/horalux-demo/changelog.gz
usr/share/doc/horalux-demo/copyright
usr/share/man/man1/horalux_demo.1.gz
LIST
) <(contents horalux-demo) || fail "horalux-demo: unexpected file list"

if $python; then
  pydir=usr/lib/python3/dist-packages/horalux
  module=$(contents python3-horalux | grep '/_horalux\.cpython-.*\.so$' || true)
  [ -n "$module" ] || fail "python3-horalux: no compiled module"
  diff -u <(expected <<LIST
$pydir/__init__.py
$pydir/_errors.py
$pydir/_horalux.pyi
$pydir/py.typed
$module
usr/share/doc/python3-horalux/README.Debian
usr/share/doc/python3-horalux/changelog.gz
usr/share/doc/python3-horalux/copyright
LIST
) <(contents python3-horalux) || fail "python3-horalux: unexpected file list"
fi

# All of them into one throwaway root. Its package database is empty, so the
# system's libraries do not count as installed there: --force-depends.
root=$scratch/root
if [ "$(id -u)" -eq 0 ]; then
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
  touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
  # The library's maintainer scripts do nothing; the root has no shell to run
  # them in.
  dpkg --root="$root" --log=/dev/null --force-depends --force-script-chrootless -i "${debs[@]}" >"$scratch/dpkg.log" 2>&1 \
    || { cat "$scratch/dpkg.log"; fail "dpkg --root -i failed"; }
  for package in "${packages[@]}"; do
    [ "$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status}' "$package")" = "install ok installed" ] \
      || fail "$package is not installed in the throwaway root"
  done
else
  echo "not root: unpacking with dpkg -x instead of installing with dpkg --root"
  for package_file in "${debs[@]}"; do dpkg -x "$package_file" "$root"; done
fi
[ "$(readlink "$root/usr/$libdir/libwirelink.so.1")" = libwirelink.so.1.0.0 ] || fail "libwirelink.so.1 is no link"
[ "$(readlink "$root/usr/$libdir/libwirelink.so")" = libwirelink.so.1 ] || fail "libwirelink.so is no link"

# The programs run from the root and find the library there.
[ "$("$root/usr/bin/horalux" --version)" = "horalux $version" ] || fail "horalux --version"
[ "$(QT_QPA_PLATFORM=offscreen "$root/usr/bin/horalux_demo" --version)" = \
  "horalux_demo (Horalux SMBus Test Application) $version" ] || fail "horalux_demo --version"
LD_DEBUG=libs "$root/usr/bin/horalux" --backend sim selftest 2>"$scratch/ld.log" >/dev/null \
  || fail "horalux selftest from the root"
loaded=$(sed -n 's/.*calling init: \(.*libwirelink\.so\.1\)$/\1/p' "$scratch/ld.log")
[ -n "$loaded" ] && [ "$loaded" -ef "$root/usr/$libdir/libwirelink.so.1" ] \
  || fail "horalux loaded '$loaded', not the library of the root"

# sigrok finds the decoder in the root and reads the trace of horalux clock
# as horalux printed it. No byte code is left in the root.
command -v sigrok-cli >/dev/null || fail "sigrok-cli is not installed (scripts/setup)"
WIRELINK_BACKEND=sim WIRELINK_SIM_TRACE="$scratch/bus.vcd" "$root/usr/bin/horalux" clock >"$scratch/clock.txt" \
  || fail "horalux clock from the root"
decoded=$(SIGROKDECODE_DIR="$root/usr/share/libsigrokdecode/decoders" PYTHONDONTWRITEBYTECODE=1 \
  sigrok-cli -I vcd -i "$scratch/bus.vcd" -P i2c:scl=scl:sda=sda,horalux -A horalux=clock 2>&1)
[ "$decoded" = "horalux-1: Clock $(cat "$scratch/clock.txt")" ] \
  || fail "the installed decoder read '$decoded', horalux printed '$(cat "$scratch/clock.txt")'"

# The Python package imports from the root and reads the chip through the
# root's library. The root is no system folder: its library folder is given.
if $python; then
  got=$(cd "$scratch" && PYTHONPATH="$root/usr/lib/python3/dist-packages" LD_LIBRARY_PATH="$root/usr/$libdir" \
    "${HORALUX_PYTHON:-python3}" -c 'import horalux; c = horalux.open(backend="sim"); print(horalux.__version__, len(c.ram()), horalux.__file__)')
  [ "$got" = "$version 56 $root/usr/lib/python3/dist-packages/horalux/__init__.py" ] || fail "python3 import: $got"
fi

# Removing them leaves nothing behind.
if [ "$(id -u)" -eq 0 ]; then
  dpkg --root="$root" --log=/dev/null --force-script-chrootless --purge "${packages[@]}" >"$scratch/dpkg.log" 2>&1 \
    || { cat "$scratch/dpkg.log"; fail "dpkg --root --purge failed"; }
  left=$(cd "$root" && find . ! -type d ! -path './var/lib/dpkg/*')
  [ -z "$left" ] || fail "left behind after purging: $left"
fi

# lintian: no error and no warning; what cannot be fixed is overridden in
# the package with its reason.
command -v lintian >/dev/null || fail "lintian is not installed (scripts/setup)"
# A build for a prefix other than /usr (scripts/package builds for /usr) has
# no multiarch library folder, so its pkg-config file lies in lib/pkgconfig.
suppress=()
[[ $libdir == */* ]] || suppress=(--suppress-tags pkg-config-unavailable-for-cross-compilation)
lintian --fail-on error,warning "${suppress[@]}" "${debs[@]}" >"$scratch/lintian.log" 2>&1 \
  || { cat "$scratch/lintian.log"; fail "lintian"; }
echo "packages OK"
