# Shared by the real-terminal tests: the program in tmux at 80 x 25 on a private socket,
# polling for the expected screen with a deadline (never a fixed sleep).
# Source it with the program path as $1; call `finish` at the end.
set -u
export LC_ALL=C.UTF-8

prog=$(realpath "$1")
work=$(mktemp -d /tmp/qv-e2e-XXXXXX)
sock="$work/tmux.sock"
failures=0

tm() {
    local tries=0
    until tmux -S "$sock" -f /dev/null "$@" 2> "$work/tmux.err"; do
        # A server whose last session was just killed can refuse a new session while it
        # exits, and a busy one can refuse a connection (the command then did nothing): either
        # is asked again a few times.
        if ((++tries < 10)) && { [[ "$1" == new-session ]] || grep -q "^error connecting" "$work/tmux.err"; }; then
            echo "tmux $1: asked again after: $(cat "$work/tmux.err")" >&2
            sleep 0.2
            continue
        fi
        cat "$work/tmux.err" >&2
        return 1
    done
}
cleanup() {
    tm kill-server >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT

screen() { tm capture-pane -p -t qv; }
# What the first failure shows; a test with other sessions than qv sets its own.
failure_screens() {
    echo "--- screen:"
    screen 2>/dev/null
}
fail() {
    echo "FAIL: $*"
    if ((failures++ == 0)); then failure_screens; fi
}

# Polls until the command succeeds or `seconds` pass. The command is run anew each time:
# anything that reads the screen must be inside it (eval '[[ "$(cell 1 1)" == x ]]').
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

# One text member of `size` bytes, NUL-padded.
padded_text() {
    printf '%s' "$1" > "$work/member"
    truncate -s "$2" "$work/member"
    cat "$work/member"
}

# A data root at $1 (made anew) holding PO 1000 of one line, 3 x 2.50, for ACME SUPPLY,
# listed as new; printer port 1 chosen.
one_po_root() {
    rm -rf "$1"
    mkdir -p "$1/data" "$1/purch"
    {
        printf '\x03\x00\x0e\x00\xca\x07\x00\x00\x7a\x44\x04\x00\x01\x00\xca\x07'
        padded_text "J SMITH" 16
        padded_text "ACME SUPPLY" 26; padded_text "12 MAIN ST" 30; padded_text "SPRINGFIELD" 20; padded_text "IL" 3
        padded_text "62701" 11; padded_text "2175550123" 13; padded_text "2175550199" 13
        padded_text "WAREHOUSE 2" 26; padded_text "400 DOCK RD" 30; padded_text "PEORIA" 20; padded_text "IL" 3
        padded_text "61602" 11; padded_text "LEAVE AT DOCK B" 71
        padded_text "A100" 16; padded_text "WIDGET" 35; padded_text "EA" 6
        printf '\x03\x00\x00\x00\x20\x40\x00\x00\xf0\x40'
    } > "$1/purch/1000.PUR"
    printf '\x01\x00' > "$1/data/printer.cfg"
    printf '\x00\x00\x7a\x44' > "$1/newpurch.idx"
}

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

# Starts the program on the test's data root (fresh unless --keep) with any further options;
# the shell around it records the terminal modes before and after, and the exit status.
# $start_env, when set, is handed to env(1) before the program (env -u NAME, NAME=value).
start() {
    if [[ "${1:-}" == --keep ]]; then shift; else rm -rf "$work/root"; fi
    rm -f "$work/exit" "$work/stty.before" "$work/stty.after"
    local extra="" a
    for a in "$@"; do extra+=" $a"; done
    tm new-session -d -s qv -x 80 -y 25 \
        "env ${start_env:-} TERM=xterm-256color sh -c 'stty -g > \"$work/stty.before\"; \"$prog\" --init --root \"$work/root\"$extra; echo EXIT=\$? > \"$work/exit\"; stty -g > \"$work/stty.after\"; exec sleep 600'"
    wait_until 30 shows "Enter Selection Number and Press ENTER" || fail "main menu not shown"
}
stop() { tm kill-session -t qv >/dev/null 2>&1; }

expect_restored() {
    local status=$1
    wait_until 30 exited || fail "program did not end"
    [[ "$(cat "$work/exit" 2>/dev/null)" == "EXIT=$status" ]] || fail "exit: $(cat "$work/exit" 2>/dev/null), expected EXIT=$status"
    wait_until 30 test -s "$work/stty.after"
    cmp -s "$work/stty.before" "$work/stty.after" || fail "terminal modes not restored"
    [[ "$(tm display -p -t qv '#{alternate_on}')" == 0 ]] || fail "still on the alternate screen"
    hides "Enter Selection Number" || fail "menu still shown after the end"
}

# The pid of the program running on this test's data root.
program_pid() {
    local d
    for d in /proc/[0-9]*; do
        if [[ "$(readlink "$d/exe" 2>/dev/null)" == "$prog" ]] && tr '\0' ' ' < "$d/cmdline" 2>/dev/null | grep -qF "$work/root"; then
            echo "${d#/proc/}"
            return 0
        fi
    done
    return 1
}

# Keys as a terminal sends them.
key_enter() { tm send-keys -t qv -H 0d; }
key_tab() { tm send-keys -t qv -H 09; }
key_esc() { tm send-keys -t qv -H 1b; }
key_bs() { tm send-keys -t qv -H 7f; }
key_shift_tab() { tm send-keys -t qv -H 1b 5b 5a; }
# Literal text, character by character.
type_text() { tm send-keys -t qv -l -- "$1"; }

finish() {
    if ((failures)); then
        echo "$failures check(s) failed"
        exit 1
    fi
    echo "$1: all checks passed"
}
