#!/usr/bin/env bash
# The bash completion of horalux: it offers exactly the commands of
# horalux --help and every option of each command's --help, and the values
# of the options that have a fixed set: the port bases the machine has,
# sub-addresses, back-ends.
#   completion_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
horalux=$build/bin/horalux
fail() { echo "FAIL: $*" >&2; exit 1; }
unset WIRELINK_BACKEND

# shellcheck source=/dev/null
source "$source/completion/horalux"
[ "$(complete -p horalux)" = "complete -F _horalux horalux" ] || fail "horalux has no completion function"
offers() {  # WORD...: what the completion offers after "horalux WORD...", sorted, one line
  COMP_WORDS=(horalux "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  _horalux
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}
options_of() { grep -oE '(^|[ ,[])--?[a-z0-9][a-z0-9-]*' | grep -oE -- '--?[a-z0-9-]+' | grep -vx -- '-h' | sort -u; }
sorted() { tr ' ' '\n' | sort | tr '\n' ' ' | sed 's/ $//'; }

commands=$("$horalux" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z]\+\) .*/\1/p' | sorted)
[ -n "$commands" ] || fail "horalux --help lists no commands"
[ "$(offers '' | tr ' ' '\n' | grep -v '^-' | sorted)" = "$commands" ] \
  || fail "commands offered: '$(offers '')', horalux --help lists: '$commands'"
for option in $("$horalux" --help | sed -n '/^Options of every command:/,$p' | options_of) --version; do
  [[ " $(offers '-') " == *" $option "* ]] || fail "'horalux $option' is not offered"
done
for command in $commands; do
  offered=" $(offers "$command" '-') "
  for option in $("$horalux" "$command" --help | options_of); do
    [[ $offered == *" $option "* ]] || fail "'horalux $command $option' is not offered"
  done
done

# Values: words typed, then what is offered. Ports on the simulated bench,
# which has all three whatever the machine has.
while IFS='|' read -r words expected; do
  read -ra typed <<<"$words"
  [ "${words: -1}" = " " ] && typed+=('')
  got=$(offers "${typed[@]}")
  [ "$got" = "$expected" ] || fail "horalux $words: offered '$got', expected '$expected'"
done <<'CASES'
--sub |0 1 2 3 4 5 6 7
clock --sub = |0 1 2 3 4 5 6 7
--backend |devport i2c-dev ppdev sim
--backend s|sim
--backend = sim --port = 3b|3BC
--sub 3 r|ram read
dump --port 378 --j|--json
clock --set |
--sub 1 --backend = sim --port 378 cl|clock
--backend sim --port |278 378 3BC
get --retries |
CASES

# A file name after ram --save, --load and --verify.
cd "$(mktemp -d)"
touch golden.bin
[ "$(offers ram --load go)" = golden.bin ] || fail "ram --load does not complete file names"

# The port bases the machine has: the kernel's list, seen through a private
# mount of /proc/sys/dev (root only).
if [ "$(id -u)" -eq 0 ] && unshare --mount true 2>/dev/null; then
  fake=$(pwd)/dev
  mkdir -p "$fake/parport/parport0" "$fake/parport/parport1" "$fake/parport/parport2"
  printf '632\t1912\n' >"$fake/parport/parport0/base-addr"  # 0x278
  printf '888\t0\n' >"$fake/parport/parport1/base-addr"     # 0x378
  printf '49152\t0\n' >"$fake/parport/parport2/base-addr"   # 0xC000: a PCI card
  ports=$(unshare --mount bash -c "mount --bind '$fake' /proc/sys/dev && source '$source/completion/horalux' \
    && _horalux_ports '' | tr '\n' ' '; echo; _horalux_ports sim | tr '\n' ' '")
  [ "$ports" = $'278 378 C000 \n378 3BC 278 ' ] || fail "port bases from the kernel's list: '$ports'"
else
  echo "the kernel's list of ports was not faked (needs root and unshare)"
fi
echo "completion OK"
