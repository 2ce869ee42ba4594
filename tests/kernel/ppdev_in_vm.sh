#!/usr/bin/env bash
# Boots Debian's kernel under QEMU with two ISA parallel ports and the static
# test program INIT as /init, and passes when its last line reports no failure.
# Besides the parallel-port modules it loads i2c-dev and i2c-stub.
#   ppdev_in_vm.sh INIT WORK_FOLDER
# The kernel package (the one linux-image-amd64 depends on) is downloaded,
# never installed; its kernel and five modules are kept in WORK_FOLDER, so
# only the first run downloads. Exit 77 (skipped) when QEMU is missing, except
# under CI, which must run it.
set -euo pipefail
init=$1
work=$2
vm_timeout_s=${VM_TIMEOUT_S:-90}

for tool in qemu-system-x86_64 cpio; do
  if ! command -v "$tool" >/dev/null; then
    if [ -n "${CI:-}" ] && [ "${CI}" != "false" ]; then
      echo "FAIL: $tool is not installed (scripts/setup installs it)"
      exit 1
    fi
    echo "SKIPPED: $tool is not installed; scripts/setup installs it (qemu-system-x86, cpio)"
    exit 77
  fi
done

mkdir -p "$work"
work=$(cd "$work" && pwd)

lists_refreshed=no
refresh_package_lists() {
  [ "$lists_refreshed" = no ] && [ "$(id -u)" -eq 0 ] || return 1
  lists_refreshed=yes
  echo "refreshing the package lists"
  apt-get update -qq >/dev/null
}

# The kernel package: whatever linux-image-amd64 depends on today.
kernel_package() {
  apt-cache show --no-all-versions linux-image-amd64 2>/dev/null |
    sed -n 's/^Depends: //p' | tr ',' '\n' | sed -n 's/^ *\(linux-image-[^ ]*\).*/\1/p' | head -n 1 || true
}
package=$(kernel_package)
if [ -z "$package" ] && refresh_package_lists; then
  package=$(kernel_package)
fi
if [ -z "$package" ]; then
  echo "FAIL: cannot resolve the package of linux-image-amd64 (apt-get update needed?)"
  exit 1
fi
version=$(apt-cache show --no-all-versions "$package" 2>/dev/null | sed -n 's/^Version: //p' | head -n 1 || true)
if [ -z "$version" ]; then
  echo "FAIL: apt knows no version of $package"
  exit 1
fi
kernel="$work/kernel/${package}_${version}"
modules="parport parport_pc ppdev i2c-dev i2c-stub"

# A cache from before a module was added to the list is made again.
for module in $modules; do
  [ -f "$kernel/$module.ko" ] || rm -f "$kernel/complete"
done
if [ ! -f "$kernel/complete" ]; then
  echo "downloading $package $version"
  download="$work/download"
  rm -rf "$download" "$kernel"
  mkdir -p "$download" "$kernel"
  fetch() { (cd "$download" && apt-get download -q -o APT::Sandbox::User=root "$package=$version"); }
  if ! fetch && ! { refresh_package_lists && fetch; }; then
    echo "FAIL: apt-get download $package=$version failed"
    exit 1
  fi
  dpkg-deb --fsys-tarfile "$download"/*.deb |
    tar -x -C "$download" --wildcards './boot/vmlinuz-*' \
      '*/drivers/parport/parport.ko*' '*/drivers/parport/parport_pc.ko*' '*/drivers/char/ppdev.ko*' \
      '*/drivers/i2c/i2c-dev.ko*' '*/drivers/i2c/i2c-stub.ko*'
  cp "$download"/boot/vmlinuz-* "$kernel/vmlinuz"
  for module in $modules; do
    file=$(find "$download" -name "$module.ko*" | head -n 1)
    case "$file" in
      *.ko) cp "$file" "$kernel/$module.ko" ;;
      *.ko.xz) xz -dc "$file" >"$kernel/$module.ko" ;;
      *.ko.zst) zstd -qdc "$file" >"$kernel/$module.ko" ;;
      *) echo "FAIL: $package has no module $module"; exit 1 ;;
    esac
  done
  rm -rf "$download"
  touch "$kernel/complete"
  # Kernels of earlier runs are of no further use.
  find "$work/kernel" -mindepth 1 -maxdepth 1 ! -name "${package}_${version}" -exec rm -rf {} +
fi

# The initramfs: the test program as /init and the modules.
root="$work/initramfs"
rm -rf "$root"
mkdir -p "$root/modules"
cp "$init" "$root/init"
cp "$kernel"/*.ko "$root/modules/"
(cd "$root" && find . | LC_ALL=C sort | cpio -o -H newc --quiet) >"$work/initramfs.cpio"

# QEMU ends with 0 on power-off whatever happened inside: the serial log says.
log="$work/serial.log"
status=0
timeout --kill-after=5 "$vm_timeout_s" qemu-system-x86_64 \
  -accel tcg -nodefaults -nographic -no-reboot -serial stdio -m 256 \
  -kernel "$kernel/vmlinuz" -initrd "$work/initramfs.cpio" \
  -append "console=ttyS0 panic=-1 quiet" \
  -chardev null,id=lpt0 -device isa-parallel,chardev=lpt0,index=0,iobase=0x378,irq=7 \
  -chardev null,id=lpt1 -device isa-parallel,chardev=lpt1,index=1,iobase=0x278,irq=5 \
  </dev/null >"$log.raw" 2>"$work/qemu.stderr" || status=$?

# Carriage returns, escape sequences and other control characters out.
sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\x1b[()][A-Za-z0-9]//g' -e 's/\x1b[A-Za-z]//g' "$log.raw" |
  tr -d '\r' | tr -cd '\11\12\40-\176' >"$log"
cat "$log"
[ -s "$work/qemu.stderr" ] && sed 's/^/qemu: /' "$work/qemu.stderr"

if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  echo "FAIL: the machine did not power off within ${vm_timeout_s} s"
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "FAIL: qemu-system-x86_64 ended with $status"
  exit 1
fi
final=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$log" | tail -n 1 || true)
if [ -z "$final" ]; then
  echo "FAIL: the test program did not finish (no final count in the serial log)"
  exit 1
fi
case "$final" in
  "0 passed, "*) echo "FAIL: no check ran"; exit 1 ;;
  *" 0 failed") exit 0 ;;
  *) exit 1 ;;
esac
