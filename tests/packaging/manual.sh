#!/usr/bin/env bash
# The manual page: groff finds nothing to warn about, man renders it, and it names every
# option and command the program's --help lists.
# Usage: manual.sh PROGRAM MANUAL
set -u
prog=$1
page=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

warnings=$(groff -ww -z -man "$page" 2>&1) || fail "groff ended with an error"
[[ -z "$warnings" ]] || fail "groff warns: $warnings"
if command -v man > /dev/null; then
    rendered=$(MANWIDTH=80 man -l "$page" 2>&1 > /dev/null) || fail "man -l failed"
    [[ -z "$rendered" ]] || fail "man -l warns: $rendered"
fi

text=$(groff -man -Tutf8 -P -cbou "$page" 2> /dev/null | sed 's/‐//g')
help=$("$prog" --help) || fail "--help failed"
for opt in $(grep -o -- '--[a-z0-9-]*' <<< "$help" | sort -u); do
    grep -qF -- "$opt" <<< "$text" || fail "option $opt is not in the manual"
done
# The commands are the indented words after the "Commands" heading of --help.
for cmd in $(sed -n '/^Commands/,$s/^  \([a-z-]*\) .*/\1/p' <<< "$help"); do
    grep -qF -- "quorvane $cmd" <<< "$text" || fail "command $cmd is not in the manual"
done
for section in SYNOPSIS OPTIONS COMMANDS "PRINTER TARGETS" "BACK-UP AND RESTORE" KEYS ENVIRONMENT FILES \
               "EXIT STATUS" EXAMPLES COPYRIGHT; do
    grep -qx -- "$section" <<< "$text" || fail "no section $section"
done
grep -q "License MIT" <<< "$text" || fail "the licence is not named"

((failures == 0)) || exit 1
echo "manual: all checks passed"
