#!/usr/bin/env bash
# The real program in a real terminal: tmux at 80 x 25 on a private socket. Checks the main
# menu's drawing and colours, the decoding of keys as a terminal sends them, the notice on a
# small terminal, and that every way out (ESC, SIGTERM) restores the terminal.
set -u
source "$(dirname "$0")/lib.bash"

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
wait_until 30 eval '[[ "$(cell 56 6)" == 4 ]]' || fail "digit 4 not echoed at (56,6)"
styled_row 6 | grep -q $'\e\\[93m\e\\[44m4' || fail "echo not yellow on blue"
exited && fail "program ended on a key sequence"
expect_cell 57 6 ░
[[ "$(tm display -p -t qv '#{cursor_x},#{cursor_y}')" == "56,5" ]] || fail "cursor not at (57,6) after the digit"
# BACKSPACE as the terminal sends it takes the digit back.
tm send-keys -t qv -H 7f
wait_until 30 eval '[[ "$(cell 56 6)" == ░ ]]' || fail "BACKSPACE (127) did not take the digit back"
# 1, 3, ENTER is an invalid selection; any key clears the message.
tm send-keys -t qv 1 3
tm send-keys -t qv -H 0d
wait_until 30 shows "INVALID ENTRY, ENTER A NUMBER FROM 1 TO 12" || fail "ENTER (13) did not complete the selection"
tm send-keys -t qv x
wait_until 30 hides "INVALID ENTRY" || fail "message not cleared by a key"

# A small terminal gets the notice; keys typed meanwhile are dropped; back to size, the menu.
tm resize-window -t qv -x 60 -y 20
wait_until 30 shows "Please enlarge the terminal to at least 80 x 25" || fail "no notice at 60 x 20"
tm send-keys -t qv 7
tm resize-window -t qv -x 80 -y 25
wait_until 30 shows "Enter Selection Number and Press ENTER" || fail "menu not back at 80 x 25"
hides "Please enlarge" || fail "notice left on screen"
expect_cell 5 5 ╔
expect_cell 74 20 ╝
expect_cell 56 6 ░

# ESC ends the program with status 0 and the terminal restored.
tm send-keys -t qv -H 1b
wait_until 30 eval 'exited || shows "Do You Wish To Back Up Your Data"'
if ! exited && shows "Do You Wish To Back Up Your Data"; then tm send-keys -t qv n; fi
expect_restored 0
stop

# SIGTERM while the program waits for a key: status 143, terminal restored.
start
pid=$(program_pid)
if [[ -n "$pid" ]]; then
    kill -TERM "$pid"
    expect_restored 143
else
    fail "program's pid not found"
fi
stop

finish "e2e menu"
