#!/usr/bin/env bash
# scripts/setup installs what the asking command needs: the demo the build
# tools and Qt alone, the tests everything; each script asks for its own list.
#   setup_lists_test.sh SOURCE_DIR
set -euo pipefail
root=$1
fail() { echo "FAIL: $*" >&2; exit 1; }

demo=$("$root/scripts/setup" --list demo)
test=$("$root/scripts/setup" --list test)
has() { grep -qx -- "$2" <<<"$1"; }

for package in build-essential cmake ninja-build qt6-base-dev; do
  has "$demo" "$package" || fail "the demo's list lacks $package"
done
for package in wine wine32:i386 qemu-system-x86 g++-mingw-w64-i686 sigrok-cli libgtest-dev xvfb; do
  ! has "$demo" "$package" || fail "the demo's list holds $package, which only the tests need"
  has "$test" "$package" || fail "the tests' list lacks $package"
done
while IFS= read -r package; do
  has "$test" "$package" || fail "the tests' list lacks the demo's $package"
done <<<"$demo"
grep -q '^"$root/scripts/setup" demo$' "$root/scripts/demo" || fail "scripts/demo does not ask for the demo's list"
grep -q '^"$root/scripts/setup" test$' "$root/scripts/test" || fail "scripts/test does not ask for the tests' list"
# The demo configures build/ without the tests; the soak, run after it in the
# same folder, must configure them back rather than trust what it finds.
grep -q -- '-DHORALUX_BUILD_TESTS=OFF' "$root/scripts/demo" || fail "scripts/demo no longer leaves the tests out"
grep -Pzq 'cmake -S [^\n]*(\\\n[^\n]*)*-DHORALUX_BUILD_TESTS=ON' "$root/scripts/soak" ||
  fail "scripts/soak does not configure the tests it builds"
"$root/scripts/setup" --list nonsense >/dev/null 2>&1 && fail "an unknown job is accepted"
echo "setup lists OK"
