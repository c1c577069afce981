#!/usr/bin/env bash
# What a new user meets before any screen: a data directory not made yet, and a terminal
# that cannot be driven. Each says what is wrong, with the status the README gives.
set -u
source "$(dirname "$0")/lib.bash"

# Runs the program in the terminal with TERM=$1 and the further arguments, its standard error
# to a file; the line after it shows where the terminal's cursor was left.
run_plain() {
    local term=$1
    shift
    rm -f "$work/exit" "$work/err"
    tm kill-session -t qv >/dev/null 2>&1
    tm new-session -d -s qv -x 80 -y 25 \
        "env TERM=$term sh -c '\"$prog\" $* 2> \"$work/err\"; echo EXIT=\$? > \"$work/exit\"; echo NEXT; exec sleep 600'"
    wait_until 30 exited || fail "program did not end (TERM=$term $*)"
}
status_is() { [[ "$(cat "$work/exit")" == "EXIT=$1" ]] || fail "exit: $(cat "$work/exit"), expected EXIT=$1"; }
err_has() { grep -qF -- "$1" "$work/err" || fail "standard error lacks '$1': $(cat "$work/err")"; }

# A fresh home: the message stays, ends its line, and standard error says what to do.
run_plain xterm-256color --root "$work/fresh"
status_is 1
wait_until 30 eval '[[ "$(screen | sed -n 2p)" == NEXT ]]' || fail "no line end after the message"
[[ "$(screen | sed -n 1p)" == "Error Opening  -->  VENDOR.DAT" ]] || fail "message not on the first row"
err_has "the data directory $work/fresh/data does not exist"
err_has "--init"
[[ "$(wc -l < "$work/err")" == 1 ]] || fail "more than one line on standard error: $(cat "$work/err")"
[[ -e "$work/fresh" ]] && fail "a directory was made without --init"

# With --init the same start reaches the menu.
rm -f "$work/err"
tm kill-session -t qv >/dev/null 2>&1
start
key_esc
wait_until 30 shows "Do You Wish To Back Up Your Data" || fail "back-up question not shown"
type_text n
expect_restored 0
stop

# Terminals that cannot be driven: the type and what it lacks; status 32.
for row in "dumb|the terminal type 'dumb' cannot move the cursor (it has no cursor addressing)" \
           "no-such-term-qv|the terminal type 'no-such-term-qv' is not known to terminfo"; do
    IFS='|' read -r term says <<< "$row"
    run_plain "$term" --init --root "$work/root"
    status_is 32
    err_has "quorvane: cannot drive the terminal: $says"
done

finish "e2e first_start"
