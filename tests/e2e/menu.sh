#!/usr/bin/env bash
# The real program in a real terminal: tmux at 80 x 25 on a private socket. Checks the main
# menu's drawing and colours, the decoding of keys as a terminal sends them, the notice on a
# small terminal, and that every way out (ESC, SIGTERM) restores the terminal.
set -u
export LC_ALL=C.UTF-8

prog=$(realpath "$1")
work=$(mktemp -d /tmp/qv-e2e-XXXXXX)
sock="$work/tmux.sock"
failures=0

tm() { tmux -S "$sock" -f /dev/null "$@"; }
cleanup() {
    tm kill-server >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT

screen() { tm capture-pane -p -t qv; }
fail() {
    echo "FAIL: $*"
    if ((failures++ == 0)); then
        echo "--- screen:"
        screen 2>/dev/null
    fi
}

# Polls until `test_cmd` succeeds or `seconds` pass.
wait_until() {
    local seconds=$1
    shift
    local end=$((SECONDS + seconds))
    while ((SECONDS < end)); do
        "$@" && return 0
        sleep 0.05
    done
    "$@"
}
shows() { screen | grep -qF -- "$1"; }
hides() { ! shows "$1"; }
exited() { [[ -s "$work/exit" ]]; }

# Text of `length` characters at (column, row), 1-based; a row with its SGR escapes.
text_at() {
    local line
    line=$(screen | sed -n "${2}p")
    printf '%s' "${line:$(($1 - 1)):$3}"
}
cell() { text_at "$1" "$2" 1; }
styled_row() { tm capture-pane -p -e -t qv | sed -n "${1}p"; }
expect_cell() {
    local got
    got=$(cell "$1" "$2")
    [[ "$got" == "$3" ]] || fail "cell ($1,$2) is '$got', expected '$3'"
}

# Starts the program on a fresh data root; the shell around it records the terminal modes
# before and after and the exit status.
start() {
    rm -rf "$work/root" "$work/exit" "$work/stty.before" "$work/stty.after"
    tm new-session -d -s qv -x 80 -y 25 \
        "env TERM=xterm-256color sh -c 'stty -g > \"$work/stty.before\"; \"$prog\" --init --root \"$work/root\"; echo EXIT=\$? > \"$work/exit\"; stty -g > \"$work/stty.after\"; exec sleep 600'"
    wait_until 10 shows "Enter Selection Number and Press ENTER" || fail "main menu not shown"
}
stop() { tm kill-session -t qv >/dev/null 2>&1; }

expect_restored() {
    local status=$1
    wait_until 10 exited || fail "program did not end"
    [[ "$(cat "$work/exit" 2>/dev/null)" == "EXIT=$status" ]] || fail "exit: $(cat "$work/exit" 2>/dev/null), expected EXIT=$status"
    wait_until 5 test -s "$work/stty.after"
    cmp -s "$work/stty.before" "$work/stty.after" || fail "terminal modes not restored"
    [[ "$(tm display -p -t qv '#{alternate_on}')" == 0 ]] || fail "still on the alternate screen"
    hides "Enter Selection Number" || fail "menu still shown after the end"
}

# Drawing and colours.
start
expect_cell 24 2 Q
[[ "$(text_at 24 2 20)" == "Quorvane Version 1.2" ]] || fail "title not at (24,2)"
[[ "$(text_at 17 6 38)" == "Enter Selection Number and Press ENTER" ]] || fail "prompt not at (17,6)"
expect_cell 5 5 ╔
expect_cell 74 5 ╗
expect_cell 5 20 ╚
expect_cell 74 20 ╝
expect_cell 6 5 ═
expect_cell 5 12 ║
expect_cell 5 7 ╠
expect_cell 74 7 ╣
expect_cell 39 7 ╦
expect_cell 39 20 ╩
expect_cell 56 6 ░
expect_cell 57 6 ░
styled_row 2 | grep -q $'\e\\[94mQuorvane Version 1.2' || fail "title not light blue"
styled_row 6 | grep -q $'\e\\[32mEnter Selection' || fail "prompt not green"
styled_row 6 | grep -q $'\e\\[93m\e\\[44m░░' || fail "selection cells not yellow on blue"
styled_row 21 | grep -q $'\e\\[5m\e\\[32mPress ESC to Exit' || fail "ESC hint not blinking green"
[[ "$(tm display -p -t qv '#{cursor_x},#{cursor_y}')" == "55,5" ]] || fail "cursor not at (56,6)"

# Keys that must neither echo a digit nor end the program: SHIFT+TAB, ENTER, BACKSPACE,
# F5 (whose digits must not leak), an unknown sequence, UTF-8.
for keys in "1b 5b 5a" "0d" "7f" "1b 5b 31 35 7e" "1b 5b 39 39 7e" "1b 4f 51" "c3 a9"; do
    tm send-keys -t qv -H $keys
done
tm send-keys -t qv 4
wait_until 5 test "$(cell 56 6)" == 4 || fail "digit 4 not echoed at (56,6)"
styled_row 6 | grep -q $'\e\\[93m\e\\[44m4' || fail "echo not yellow on blue"
exited && fail "program ended on a key sequence"
expect_cell 57 6 ░
[[ "$(tm display -p -t qv '#{cursor_x},#{cursor_y}')" == "56,5" ]] || fail "cursor not at (57,6) after the digit"
# BACKSPACE as the terminal sends it takes the digit back.
tm send-keys -t qv -H 7f
wait_until 5 test "$(cell 56 6)" == ░ || fail "BACKSPACE (127) did not take the digit back"
# 1, 3, ENTER is an invalid selection; any key clears the message.
tm send-keys -t qv 1 3
tm send-keys -t qv -H 0d
wait_until 5 shows "INVALID ENTRY, ENTER A NUMBER FROM 1 TO 12" || fail "ENTER (13) did not complete the selection"
tm send-keys -t qv x
wait_until 5 hides "INVALID ENTRY" || fail "message not cleared by a key"

# A small terminal gets the notice; keys typed meanwhile are dropped; back to size, the menu.
tm resize-window -t qv -x 60 -y 20
wait_until 5 shows "Please enlarge the terminal to at least 80 x 25" || fail "no notice at 60 x 20"
tm send-keys -t qv 7
tm resize-window -t qv -x 80 -y 25
wait_until 5 shows "Enter Selection Number and Press ENTER" || fail "menu not back at 80 x 25"
hides "Please enlarge" || fail "notice left on screen"
expect_cell 5 5 ╔
expect_cell 74 20 ╝
expect_cell 56 6 ░

# ESC ends the program with status 0 and the terminal restored.
tm send-keys -t qv -H 1b
wait_until 10 eval 'exited || shows "Do You Wish To Back Up Your Data"'
if ! exited && shows "Do You Wish To Back Up Your Data"; then tm send-keys -t qv n; fi
expect_restored 0
stop

# SIGTERM while the program waits for a key: status 143, terminal restored.
start
pid=
for d in /proc/[0-9]*; do
    if [[ "$(readlink "$d/exe" 2>/dev/null)" == "$prog" ]] && tr '\0' ' ' < "$d/cmdline" 2>/dev/null | grep -qF "$work/root"; then
        pid=${d#/proc/}
    fi
done
if [[ -n "$pid" ]]; then
    kill -TERM "$pid"
    expect_restored 143
else
    fail "program's pid not found"
fi
stop

if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "e2e menu: all checks passed"
