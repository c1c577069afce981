#!/usr/bin/env bash
# Printing POs from the real program in a real terminal, through a command target: the new
# PO is printed and recorded, reprinted from its range, and a command that fails is reported,
# leaves the PO new and does not end the program.
set -u
source "$(dirname "$0")/lib.bash"

# One text member of `size` bytes, NUL-padded.
member() {
    printf '%s' "$1" > "$work/member"
    truncate -s "$2" "$work/member"
    cat "$work/member"
}

# PO 1000 of one line, 3 x 2.50, for ACME SUPPLY; printer port 1; 1000 listed as new.
make_root() {
    rm -rf "$work/root"
    mkdir -p "$work/root/data" "$work/root/purch"
    {
        printf '\x03\x00\x0e\x00\xca\x07\x00\x00\x7a\x44\x04\x00\x01\x00\xca\x07'
        member "J SMITH" 16
        member "ACME SUPPLY" 26; member "12 MAIN ST" 30; member "SPRINGFIELD" 20; member "IL" 3
        member "62701" 11; member "2175550123" 13; member "2175550199" 13
        member "WAREHOUSE 2" 26; member "400 DOCK RD" 30; member "PEORIA" 20; member "IL" 3
        member "61602" 11; member "LEAVE AT DOCK B" 71
        member "A100" 16; member "WIDGET" 35; member "EA" 6
        printf '\x03\x00\x00\x00\x20\x40\x00\x00\xf0\x40'
    } > "$work/root/purch/1000.PUR"
    printf '\x01\x00' > "$work/root/data/printer.cfg"
    printf '\x00\x00\x7a\x44' > "$work/root/newpurch.idx"
}

open_printing() {
    type_text 2
    key_enter
    wait_until 30 shows "Make A Printing Selection" || fail "printing screen not shown"
}

make_root
start --keep --lpt1 "\"|tee -a $work/out.prn\""
[[ "$(wc -c < "$work/root/purch/1000.PUR")" == 376 ]] || fail "fixture PO is not 376 bytes"

# All new POs.
open_printing
type_text 1
wait_until 30 shows "The Purchase Orders Have Been Printed" || fail "no completion message"
wait_until 30 test -s "$work/out.prn" || fail "nothing reached the command"
grep -qF $'Telephone (217) 555-0123\r' "$work/out.prn" || fail "telephone line missing or not CR LF"
grep -qaF ' TOTAL COST OF THIS ORDER: $7.50' "$work/out.prn" || fail "total missing"
[[ "$(tail -c 1 "$work/out.prn" | od -An -tx1 | tr -d ' ')" == 0c ]] || fail "form does not end in a form feed"
[[ "$(od -An -tx1 "$work/root/porders.idx" | tr -d ' ')" == 00007a44 ]] || fail "1000 not recorded as printed"
tm send-keys -t qv -l " "
wait_until 30 shows "Enter Selection Number and Press ENTER" || fail "main menu not back"
[[ "$(wc -c < "$work/root/newpurch.idx")" == 0 ]] || fail "NEWPURCH.IDX not emptied"

# The same PO again, from its range.
size=$(wc -c < "$work/out.prn")
open_printing
type_text 2
wait_until 30 shows "Starting Purchase Order #" || fail "range fields not shown"
type_text 1000
key_enter
type_text 1000
key_enter
wait_until 30 shows "The Purchase Orders Have Been Printed" || fail "reprint not completed"
wait_until 30 eval '(( $(wc -c < "$work/out.prn") == 2 * size ))' || fail "reprint is not the same size"
cmp -s <(head -c "$size" "$work/out.prn") <(tail -c "$size" "$work/out.prn") || fail "reprint differs"
stop

# A command that fails: reported, nothing recorded, and the program goes on.
make_root
start --keep --lpt1 '"|false"'
open_printing
type_text 1
wait_until 30 shows "Error Closing  -->  LPT1" || fail "failed command not reported"
shows "The Purchase Orders Were NOT Printed" || fail "failure not said in the closing message"
[[ "$(od -An -tx1 "$work/root/newpurch.idx" | tr -d ' ')" == 00007a44 ]] || fail "1000 is no longer new"
[[ ! -s "$work/root/porders.idx" ]] || fail "a failed print was recorded as printed"
tm send-keys -t qv -l " "
wait_until 30 shows "Enter Selection Number and Press ENTER" || fail "main menu not back after the failure"
exited && fail "program ended"
stop

finish po_print
