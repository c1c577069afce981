#!/usr/bin/env bash
# The desktop entry's command as the menu starts it, in a terminal on a fresh home: the first
# start makes the data directory and shows the menu; a start that fails keeps its message on
# the screen until ENTER, so a window that closes at the end can be read.
set -u
source "$(dirname "$0")/lib.bash"

entry="$(dirname "$0")/../../packaging/quorvane.desktop"
exec_line=$(sed -n 's/^Exec=//p' "$entry")
[[ "$exec_line" == quorvane\ * ]] || fail "Exec does not start the program: $exec_line"
args=${exec_line#quorvane}
home="$work/home"
mkdir -p "$home"

run_entry() {
    rm -f "$work/exit"
    tm kill-session -t qv >/dev/null 2>&1
    tm new-session -d -s qv -x 80 -y 25 \
        "env -u XDG_CONFIG_HOME HOME='$home' TERM=xterm-256color sh -c '\"$prog\"$args; echo EXIT=\$? > \"$work/exit\"; exec sleep 600'"
}

run_entry
wait_until 30 shows "Enter Selection Number and Press ENTER" || fail "the first start did not reach the menu"
[[ -d "$home/purchase/data" && -d "$home/purchase/purch" ]] || fail "no data directory made in the home"
key_esc
wait_until 30 shows "Do You Wish To Back Up Your Data" || fail "back-up question not shown"
type_text n
wait_until 30 exited || fail "program did not end"
[[ "$(cat "$work/exit")" == EXIT=0 ]] || fail "normal end: $(cat "$work/exit")"

# A setting that is wrong: the message stays until ENTER, then the status is 2.
mkdir -p "$home/.config/quorvane"
printf 'paper = "a5"\n' > "$home/.config/quorvane/config"
run_entry
wait_until 30 shows "press ENTER to close" || fail "no prompt before the window would close"
shows "quorvane/config:1: invalid paper size" || fail "the fault is not on the screen"
sleep 0.3
exited && fail "ended without waiting for ENTER"
key_enter
wait_until 30 exited || fail "ENTER did not end it"
[[ "$(cat "$work/exit")" == EXIT=2 ]] || fail "bad setting: $(cat "$work/exit"), expected EXIT=2"

finish "e2e desktop_entry"
