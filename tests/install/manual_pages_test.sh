#!/usr/bin/env bash
# The manual pages as built: they render without a warning, and they keep up
# with the code: every command and option the programs' --help lists (a
# command's own options in that command's entry), no option that no --help
# lists, every exit code, every environment variable the sources read, every
# fault of the simulated bench, and the library's functions and result codes
# from its header.
#   manual_pages_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
pages=$build/man
fail() { echo "FAIL: $*" >&2; exit 1; }
failures=0
missing() { echo "FAIL: $1 does not document $2" >&2; failures=$((failures + 1)); }

for page in "$pages"/horalux.1 "$pages"/horalux_demo.1 "$pages"/wirelink.3; do
  [ -s "$page" ] || fail "$page was not built"
  [ -s "$page.gz" ] && gzip -dc "$page.gz" | cmp -s - "$page" || fail "$page.gz is not $page compressed"
  ! grep -q '@[A-Z_]*@' "$page" || fail "$page has an unreplaced @VARIABLE@"
  warnings=$(groff -ww -man -Tutf8 -z "$page" 2>&1)
  [ -z "$warnings" ] || fail "groff -ww $page: $warnings"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man --warnings $page: $warnings"
done

# In roff source an option is written \-\-name, maybe in \fB ... \fR; a word
# stands alone.
documents() {  # PAGE WORD: WORD (a name, or an option with its dashes) is in PAGE
  local word=${2//-/\\\\-}
  grep -Eq "(^|[^A-Za-z0-9_\\\\-])$word([^A-Za-z0-9_-]|\\\\-|$)" < <(sed 's/\\f[BIRP]//g' "$1")
}
options_of() { grep -oE '(^|[ ,[])--?[a-z0-9][a-z0-9-]*' | grep -oE -- '--?[a-z0-9-]+' | sort -u; }

# The options a page names, in roff source (\- for a dash, \fB and \fR
# around a word), with comments left out.
page_options() {
  grep -v '^\.\\"' "$1" | sed 's/\\-/-/g; s/\\f[BIRP]//g; s/\\(..//g' |
    grep -oE '(^|[] ,["(])(--[a-z0-9][a-z0-9-]*|-[a-zA-Z])([^a-zA-Z0-9-]|$)' | grep -oE -- '--?[a-zA-Z0-9-]+' | sort -u
}
# PAGE's options that none of the HELP texts lists, but for FOREIGN ones
# (another tool's options the page names).
unlisted() {  # PAGE HELP FOREIGN
  comm -23 <(page_options "$1") <(options_of <<<"$2") | grep -vxF -f <(tr ' ' '\n' <<<"$3" | grep .) || true
}

horalux=$build/bin/horalux
commands=$("$horalux" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z]\+\) .*/\1/p')
[ "$(wc -w <<<"$commands")" -ge 7 ] || fail "horalux --help lists no commands: $commands"
# A command's entry in the COMMANDS section: from the .TP whose tag names it
# to the next command's.
entry() {  # COMMAND
  awk -v want="$1" -v names=" $(echo $commands) " '
    /^\.SH/ { inside = ($0 ~ /^\.SH COMMANDS/); current = ""; previous = $0; next }
    inside && previous == ".TP" && match($0, /^\.B[IR]* [a-z]+/) {
      word = substr($0, RSTART, RLENGTH); sub(/^\.B[IR]* /, "", word)
      if (index(names, " " word " ")) current = word
    }
    { previous = $0 }
    inside && current == want' "$pages/horalux.1"
}
main_help=$("$horalux" --help)
common=$(sed -n '/^Options of every command:/,/^Numbers:/p' <<<"$main_help" | options_of)
[ "$(wc -w <<<"$common")" -ge 5 ] || fail "horalux --help lists no common options: $common"
all_help=$main_help
for command in $commands; do
  grep -q "^\.B[IR]* $command\b" "$pages/horalux.1" || missing horalux.1 "command $command"
  help=$("$horalux" "$command" --help)
  all_help+=$'\n'$help
  for option in $(sed '/^Options of every command:/,$d' <<<"$help" | options_of | grep -vxF -f <(echo "$common")); do
    documents <(entry "$command") "$option" || missing horalux.1 "$option in the entry of $command"
  done
done
for option in $(options_of <<<"$main_help"); do
  documents "$pages/horalux.1" "$option" || missing horalux.1 "option $option"
done
for option in $common; do
  documents <(sed -n '/^\.SH OPTIONS/,/^\.SH [^O]/p' "$pages/horalux.1") "$option" ||
    missing horalux.1 "$option under OPTIONS"
done
# hwclock's option, which clock --to-system follows.
for option in $(unlisted "$pages/horalux.1" "$all_help" "--hctosys"); do
  echo "FAIL: horalux.1 documents $option, which no horalux --help lists" >&2
  failures=$((failures + 1))
done
codes=$("$horalux" --help | tr '\n' ' ' | grep -oE 'Exit codes: [^.]*' | grep -oE '\b[0-9]\b')
[ -n "$codes" ] || fail "horalux --help names no exit codes"
for code in $codes; do
  sed -n '/^\.SH "EXIT STATUS"/,/^\.SH/p' "$pages/horalux.1" | grep -qx "\.B $code" || missing horalux.1 "exit code $code"
done

demo_help=$("$build/bin/horalux_demo" --help)
for option in $(options_of <<<"$demo_help"); do
  documents "$pages/horalux_demo.1" "$option" || missing horalux_demo.1 "option $option"
done
for option in $(unlisted "$pages/horalux_demo.1" "$demo_help" ""); do
  echo "FAIL: horalux_demo.1 documents $option, which horalux_demo --help does not list" >&2
  failures=$((failures + 1))
done

# Every variable the library, the bench and the programs read.
variables=$(grep -rhoE '"WIRELINK_[A-Z0-9_]+"' "$source"/wirelink/src "$source"/sim "$source"/cli "$source"/app | tr -d '"' | sort -u)
[ "$(wc -w <<<"$variables")" -ge 7 ] || fail "found only these variables in the sources: $variables"
for variable in $variables; do
  for page in horalux.1 horalux_demo.1 wirelink.3; do
    documents "$pages/$page" "$variable" || missing "$page" "$variable"
  done
done

# Every fault the simulated bench knows, as its own error message lists them.
faults=$(grep -oE '\(known: [^)]*\)' "$source/sim/Faults.cpp" | grep -oE '[a-z][a-z-]+' | grep -vx known)
[ "$(wc -w <<<"$faults")" -ge 5 ] || fail "found only these bench faults: $faults"
for fault in $faults; do
  documents "$pages/horalux.1" "$fault" || missing horalux.1 "the bench fault $fault"
done

# The library's functions (in the synopsis) and result codes with their
# values (the causes are named by their tokens, not their numbers).
header=$source/wirelink/include/wirelink.h
functions=$(grep -oE 'WIRELINK_CALL [A-Za-z]+\(' "$header" | sed 's/WIRELINK_CALL //; s/($//')
[ "$(wc -w <<<"$functions")" -eq 14 ] || fail "the header declares these functions: $functions"
for function in $functions; do
  grep -q "^\.BI \"[a-z0-9_]* $function(" "$pages/wirelink.3" || missing wirelink.3 "the synopsis of $function"
done
while read -r name value; do
  grep -q "$name.* (${value/-/\\\\-})" "$pages/wirelink.3" || missing wirelink.3 "$name ($value)"
done < <(sed -nE '/WIRELINK_CAUSE_/d; s/^ *(WIRELINK_[A-Z_]+) = (-?[0-9]+).*/\1 \2/p' "$header")

[ "$failures" -eq 0 ] || fail "$failures gaps in the manual pages"
echo "manual pages OK"
