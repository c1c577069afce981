#!/usr/bin/env bash
# The vendor and ship-to screens in a real terminal: records added as a user types them,
# SHIFT+TAB as the terminal sends it, the bytes on disk, and the look-up list on ~.
set -u
source "$(dirname "$0")/lib.bash"

# Bytes of a file from `offset`, up to the first NUL.
member() { dd if="$1" bs=1 skip="$2" count="$3" 2>/dev/null | tr '\0' '\n' | head -n 1; }
# Polled checks: the screen is read again on every try.
text_is() { [[ "$(text_at "$1" "$2" "$3")" == "$4" ]]; }

start
type_text 4
key_enter
wait_until 30 shows "VENDOR MAINTENANCE" || fail "vendor screen not shown"
type_text a
key_enter
type_text "wrong name"
key_enter
type_text "9 elm"
key_shift_tab  # back to the name: typed again and checked again
type_text "acme co  "
key_enter
type_text "1 main st"; key_enter
type_text "springfield"; key_enter
type_text "il"; key_enter
type_text "627011234"; key_enter
wait_until 30 text_is 56 8 21 "Zip Code : 62701-1234" || fail "zip not in its mask"
type_text "2175551234"; key_enter
type_text "2175554321"; key_enter
wait_until 30 shows ". . Vendor Added . ." || fail "vendor not added"
[[ "$(text_at 1 10 33)" == "Telephone Number : (217) 555-1234" ]] || fail "telephone not in its mask"
f="$work/root/data/vendor.dat"
[[ "$(stat -c %s "$f")" == 116 ]] || fail "vendor.dat is not one record"
[[ "$(member "$f" 0 26)" == "ACME CO" ]] || fail "name stored as '$(member "$f" 0 26)'"
[[ "$(member "$f" 26 30)" == "1 MAIN ST" ]] || fail "street stored as '$(member "$f" 26 30)'"
[[ "$(member "$f" 79 11)" == "627011234" ]] || fail "zip stored as '$(member "$f" 79 11)'"
[[ "$(member "$f" 103 13)" == "2175554321" ]] || fail "fax stored as '$(member "$f" 103 13)'"
type_text x
wait_until 30 hides ". . Vendor Added . ." || fail "message box stays"
key_esc
wait_until 30 shows ". . Vendor NOT Added . ." || fail "escape did not abandon the add"
type_text x
type_text v
key_enter
type_text "~"
wait_until 30 text_is 1 13 7 "ACME CO" || fail "look-up list does not show the vendor"
key_esc
wait_until 30 text_is 1 2 9 "MODE :   " || fail "escape did not end view mode"
key_esc
wait_until 30 shows "Enter Selection Number and Press ENTER" || fail "main menu not back"

type_text 6
key_enter
wait_until 30 shows "SHIP-TO ADDRESSES" || fail "ship-to screen not shown"
type_text a
key_enter
type_text "dock 4"; key_enter
type_text "9 dock rd"; key_enter
type_text "peoria"; key_enter
type_text "il"; key_enter
type_text "61602"; key_enter
type_text "leave at gate"; key_enter
wait_until 30 shows ". . Ship-To Address Added . ." || fail "ship-to address not added"
f="$work/root/data/shipaddr.dat"
[[ "$(stat -c %s "$f")" == 161 ]] || fail "shipaddr.dat is not one record"
[[ "$(member "$f" 0 26)" == "DOCK 4" ]] || fail "name stored as '$(member "$f" 0 26)'"
[[ "$(member "$f" 90 71)" == "LEAVE AT GATE" ]] || fail "instructions stored as '$(member "$f" 90 71)'"
stop

finish address_screens
