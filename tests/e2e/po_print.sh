#!/usr/bin/env bash
# Printing POs from the real program in a real terminal, through a command target: the new
# PO is printed and recorded, reprinted from its range, and a command that fails is reported,
# leaves the PO new and does not end the program.
set -u
source "$(dirname "$0")/lib.bash"

# PO 1000 of one line, 3 x 2.50, for ACME SUPPLY; printer port 1; 1000 listed as new.
make_root() { one_po_root "$work/root"; }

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
