#!/usr/bin/env bash
# A program whose PDF module is missing, printing a PO through a PDF target from the screens:
# the printer error, the loader's words in the printer log, the PO still new, the program goes
# on; the same program's commands say which module they cannot load.
set -u
source "$(dirname "$0")/lib.bash"

# The program alone in a tree of its own, its libexec directory empty.
mkdir -p "$work/bare/bin" "$work/bare/libexec/quorvane"
cp "$prog" "$work/bare/bin/quorvane"
prog="$work/bare/bin/quorvane"

# PO 1000 of one line for ACME SUPPLY, listed as new; printer port 1.
one_po_root "$work/root"

mkdir -p "$work/out"
start --keep --lpt1 "pdf:$work/out/"
type_text 2
key_enter
wait_until 30 shows "Make A Printing Selection" || fail "printing screen not shown"
type_text 1
wait_until 30 shows "Error Closing  -->  LPT1" || fail "the missing module was not a printer error"
shows "The Purchase Orders Were NOT Printed" || fail "failure not said in the closing message"
grep -qF "cannot load quorvane-pdf.so: $work/bare/libexec/quorvane/quorvane-pdf.so: cannot open" "$work/root/printer.log" \
    || fail "the printer log does not name the module: $(cat "$work/root/printer.log" 2>&1)"
[[ "$(od -An -tx1 "$work/root/newpurch.idx" | tr -d ' ')" == 00007a44 ]] || fail "1000 is no longer new"
[[ -z "$(ls -A "$work/out" 2>/dev/null)" ]] || fail "a PDF was left: $(ls "$work/out")"
tm send-keys -t qv -l " "
wait_until 30 shows "Enter Selection Number and Press ENTER" || fail "main menu not back after the failure"
stop

# The commands: an error that names the module, nothing written. (mail meets it first in
# checking the sender's address, a usage error.)
"$prog" po 1000 --pdf "$work/po.pdf" --root "$work/root" > /dev/null 2> "$work/err"
status=$?
[[ $status == 1 ]] || fail "po --pdf without its module: exit $status"
grep -q "^quorvane po: .*cannot load quorvane-pdf.so: " "$work/err" || fail "po said: $(cat "$work/err")"
[[ ! -e "$work/po.pdf" ]] || fail "po left a PDF"
"$prog" mail 1000 --dry-run="$work/mbox" --mail-from buyer@northwind.example --to x@y.example \
    --root "$work/root" > /dev/null 2> "$work/err"
status=$?
[[ $status == 1 || $status == 2 ]] || fail "mail --dry-run without its module: exit $status, said: $(cat "$work/err")"
grep -q "cannot load quorvane-pdf.so: " "$work/err" || fail "mail said: $(cat "$work/err")"
[[ ! -s "$work/mbox" ]] || fail "mail wrote a message"
finish missing_module
