#!/usr/bin/env zsh
# The zsh completion of horalux: it offers exactly the commands of
# horalux --help and every option of each command's --help, and the values
# of the options that have a fixed set. compadd, compset and _files stand in
# for zsh's completion system and record what is offered.
#   zsh_completion_test.zsh BUILD_DIR SOURCE_DIR
emulate -R zsh
setopt err_exit pipe_fail
build=$1 source=$2
horalux=$build/bin/horalux
fail() { print -ru2 -- "FAIL: $*"; exit 1 }
unset WIRELINK_BACKEND

typeset -ga got
compadd() { got+=("${@[${@[(i)--]} + 1, -1]}") }
compset() { return 0 }
_files() { got+=('<files>') }
fpath=($source/completion $fpath)
autoload -Uz _horalux
[[ $(head -1 $source/completion/_horalux) == '#compdef horalux' ]] || fail "_horalux is not for horalux"

offers() {  # WORD...: what is offered after "horalux WORD...", sorted, one line
  words=(horalux "$@")
  CURRENT=$#words
  got=()
  _horalux || true
  print -r -- ${(j: :)${(o)got}}
}
options_of() { grep -oE '(^|[ ,[])--?[a-z0-9][a-z0-9-]*' | grep -oE -- '--?[a-z0-9-]+' | grep -vx -- '-h' | sort -u }

subcommands=(${(f)"$($horalux --help | sed -n '/^Commands:/,/^$/s/^  \([a-z]\+\) .*/\1/p' | sort)"})
(( $#subcommands )) || fail "horalux --help lists no commands"
offered=(${(s: :)$(offers '')})
[[ ${(j: :)${(o)offered:#-*}} == ${(j: :)subcommands} ]] || fail "commands offered: '$offered', horalux --help: '$subcommands'"
for option in ${(f)"$($horalux --help | sed -n '/^Options of every command:/,$p' | options_of)"} --version; do
  [[ " $(offers '-') " == *" $option "* ]] || fail "'horalux $option' is not offered"
done
for command in $subcommands; do
  offered=" $(offers $command '-') "
  for option in ${(f)"$($horalux $command --help | options_of)"}; do
    [[ $offered == *" $option "* ]] || fail "'horalux $command $option' is not offered"
  done
done

# Values: the words typed (the last one being completed), then what is
# offered. Ports on the simulated bench, which has all three.
while IFS='|' read -r typed expected; do
  got_now=$(offers ${(s: :)typed} '')
  [[ $got_now == $expected ]] || fail "horalux $typed: offered '$got_now', expected '$expected'"
done <<'CASES'
--sub|0 1 2 3 4 5 6 7
clock --sub|0 1 2 3 4 5 6 7
--backend|devport i2c-dev ppdev sim
--backend sim --port|278 378 3BC
--backend=sim --port|278 378 3BC
--sub 3 dump --port 378|--backend --bus --delay --help --json --port --retries --sub --trace --verbose
ram --load|<files>
clock --set|
get --retries|
CASES
got_now=$(offers --backend=sim --port=)
[[ $got_now == '278 378 3BC' ]] || fail "horalux --port=: offered '$got_now'"
print "zsh completion OK"
