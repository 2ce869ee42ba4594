#!/usr/bin/env bash
# Builds the Debian package from the build folder with CPack, unpacks it into
# a throwaway root (dpkg -x) and checks its fields, its file list and that
# its programs run from there.
#   package_test.sh BUILD_DIR LIBDIR VERSION
set -euo pipefail
build=$1 libdir=$2 version=$3

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
unset WIRELINK_SIM_FAULT WIRELINK_SIM_STATE WIRELINK_SIM_TRACE WIRELINK_SIM_PORT WIRELINK_SIM_SUBADDRESS

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" \
  || { cat "$scratch/cpack.log"; fail "cpack failed"; }
deb=$(find "$scratch/out" -maxdepth 1 -name 'horalux_*.deb')
[ "$(basename "$deb")" = "horalux_${version}_$(dpkg --print-architecture).deb" ] || fail "package file '$deb'"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = horalux ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Section)" = electronics ] || fail "Section: $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
depends=$(field Depends)
names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*//; s/ //g')
for needed in libqt6widgets6 libqt6gui6 libqt6core6 libc6 libstdc++6; do
  grep -qxF "$needed" <<<"$names" || fail "Depends lacks $needed: $depends"
done

root=$scratch/root
dpkg -x "$deb" "$root"
(cd "$root" && find . ! -type d | sed 's|^\./||' | sort) >"$scratch/files"
sort >"$scratch/expected" <<LIST
usr/bin/horalux
usr/bin/horalux_demo
usr/include/wirelink.h
usr/$libdir/cmake/wirelink/wirelinkConfig.cmake
usr/$libdir/cmake/wirelink/wirelinkConfigVersion.cmake
usr/$libdir/cmake/wirelink/wirelinkTargets-relwithdebinfo.cmake
usr/$libdir/cmake/wirelink/wirelinkTargets.cmake
usr/$libdir/libwirelink.so
usr/$libdir/libwirelink.so.1
usr/$libdir/libwirelink.so.1.0.0
usr/$libdir/pkgconfig/wirelink.pc
usr/share/applications/horalux_demo.desktop
usr/share/icons/hicolor/scalable/apps/horalux_demo.svg
LIST
# The per-configuration targets file is named after the build type.
sed -i "s|wirelinkTargets-relwithdebinfo|$(cd "$root/usr/$libdir/cmake/wirelink" && ls wirelinkTargets-*.cmake | sed 's/\.cmake$//')|" "$scratch/expected"
diff -u "$scratch/expected" "$scratch/files" || fail "unexpected file list"
[ "$(readlink "$root/usr/$libdir/libwirelink.so.1")" = libwirelink.so.1.0.0 ] || fail "libwirelink.so.1 is no link"

# The unpacked programs run and find the unpacked library.
[ "$("$root/usr/bin/horalux" --version)" = "horalux $version" ] || fail "horalux --version"
"$root/usr/bin/horalux" --backend sim selftest >/dev/null || fail "unpacked horalux selftest"
echo "package OK"
