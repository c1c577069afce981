#!/usr/bin/env bash
# The whole life of an order in a real terminal, typed as a user types: master data, posting
# data and items, generation, printer port, printing to a spool file, viewing, the starting
# number, the back-up on the way out, and a restart that finds everything again.
set -u
source "$(dirname "$0")/lib.bash"

spool="$work/lpt1.prn"
backup="$work/backup"
root="$work/root"

# Waits for a text, failing with the step's name when it does not come.
expect() { wait_until 30 shows "$1" || fail "${2:-step}: '$1' not shown"; }
# Types a field's text and ENTER.
field() {
    type_text "$1"
    key_enter
}
# Dismisses a message box: the message, then any key.
message() {
    expect "$1" "message"
    type_text x
    wait_until 30 hides "$1" || fail "message '$1' not dismissed"
}
choose() {
    expect "Enter Selection Number and Press ENTER" "main menu"
    field "$1"
}
size_of() { stat -c %s "$root/$1" 2>/dev/null || echo missing; }
started=$SECONDS

start --lpt1 "$spool" --backup-to "$backup"

# Categories.
choose 7
expect "MAINTAIN PRODUCT CATEGORIES" "categories"
field a
field hw
field hardware
message "Category Added"
key_esc
message "Category NOT Added"
key_esc
[[ "$(size_of data/categor.dat)" == 23 ]] || fail "CATEGOR.DAT is $(size_of data/categor.dat) bytes"

# Vendors: two, so that generation writes two POs.
choose 4
expect "VENDOR MAINTENANCE" "vendors"
field a
for v in "ACME SUPPLY|12 MAIN ST|SPRINGFIELD|IL|62701|2175551234|2175559876" \
         "BOLT BROS|9 RIVER RD|PEORIA|il|616021234|3095550000|3095550001"; do
    IFS='|' read -r name street city state zip phone fax <<< "$v"
    field "$name"; field "$street"; field "$city"; field "$state"; field "$zip"; field "$phone"; field "$fax"
    message "Vendor Added"
done
key_esc
message "Vendor NOT Added"
key_esc
[[ "$(size_of data/vendor.dat)" == 232 ]] || fail "VENDOR.DAT is $(size_of data/vendor.dat) bytes"

# Products.
choose 5
expect "PRODUCT MAINTENANCE" "products"
field a
for p in "HW|ACME SUPPLY|X100|1|WIDGET|EA|2.50|10|20" "HW|BOLT BROS|B7|2|BOLT 7MM|BX|1.25|5|50"; do
    IFS='|' read -r cat supplier code priority desc unit price rop roq <<< "$p"
    field "$cat"; field "$supplier"; field "$code"; field "$priority"; field "$desc"; field "$unit"
    field "$price"; field "$rop"; field "$roq"
    message "Product Added"
done
key_esc
message "Product NOT Added"
key_esc
[[ "$(size_of data/invitems.dat)" == 192 ]] || fail "INVITEMS.DAT is $(size_of data/invitems.dat) bytes"

# Ship-to addresses.
choose 6
expect "SHIP-TO ADDRESSES" "ship-to"
field a
field "main office"; field "1 ELM ST"; field "SPRINGFIELD"; field "IL"; field "62701"; field "DOCK 3 ONLY"
message "Ship-To Address Added"
key_esc
message "Ship-To Address NOT Added"
key_esc
[[ "$(size_of data/shipaddr.dat)" == 161 ]] || fail "SHIPADDR.DAT is $(size_of data/shipaddr.dat) bytes"

# Posting data and items.
choose 1
expect "Please Choose An Option:" "order-entry menu"
type_text 1
expect "Input Data To Post With Items" "posting data"
field smith; field 06; field 15; field 93; field 07; field 01; field 93
expect "ENTER ORDER ITEMS" "items"
expect "Ordered By: SMITH" "items header"
field a
field hw; field x100; field 3
message "Item Placed For Order"
field hw; field b7
expect "Override Product Priority" "priority question"
type_text y
message "Priority Overridden"
field 2
message "Item Placed For Order"
key_esc
message "Item NOT Placed For Order"
key_esc
[[ "$(size_of data/orderitm.dat)" == 42 ]] || fail "ORDERITM.DAT is $(size_of data/orderitm.dat) bytes"

# Generation: one PO per vendor, numbered from 0 on a fresh installation.
expect "Please Choose An Option:" "order-entry menu again"
type_text 2
expect "GENERATE PURCHASE ORDERS" "generation"
expect "2 Vendors Found" "vendor count"
field "MAIN OFFICE"
wait_until 30 test -e "$root/purch/1.PUR" || fail "second PO not started"
field "main office"
message "All Purchase Orders Have been Generated"
expect "Please Choose An Option:" "order-entry menu after generation"
key_esc
[[ "$(size_of purch/0.PUR)" == 376 ]] || fail "0.PUR is $(size_of purch/0.PUR) bytes"
[[ "$(size_of purch/1.PUR)" == 376 ]] || fail "1.PUR is $(size_of purch/1.PUR) bytes"
[[ "$(size_of newpurch.idx)" == 8 ]] || fail "NEWPURCH.IDX is $(size_of newpurch.idx) bytes"
[[ "$(size_of data/orderitm.dat)" == 0 ]] || fail "ORDERITM.DAT not emptied"
[[ "$(od -An -tf4 "$root/data/postart.dat" | tr -d ' ')" == 2 ]] || fail "POSTART.DAT does not hold 2"

# Printer port, then printing the new POs.
choose 11
expect "PRINTER CONFIGURATION" "printer configuration"
type_text 1
message "LPT1:  Has Been Selected"
[[ "$(od -An -tx1 "$root/data/printer.cfg" | tr -d ' ')" == 0100 ]] || fail "PRINTER.CFG does not hold 1"
choose 2
expect "PRINT PURCHASE ORDERS" "printing"
type_text 1
message "The Purchase Orders Have Been Printed"
grep -q $'X100 .*WIDGET .* EA .*3   \\$   2\\.50  \\$     7\\.50\r$' "$spool" || fail "spool lacks the WIDGET line"
grep -q $'TOTAL COST OF THIS ORDER: \\$2\\.50\r$' "$spool" || fail "spool lacks the BOLT total"
[[ "$(grep -c $'\f' "$spool")" -ge 2 ]] || fail "spool lacks the form feeds"
[[ "$(size_of porders.idx)" == 8 ]] || fail "PORDERS.IDX is $(size_of porders.idx) bytes"
[[ "$(size_of newpurch.idx)" == 0 ]] || fail "NEWPURCH.IDX not emptied"

# Viewing PO 0.
choose 3
expect "VIEW PURCHASE ORDERS" "viewing"
field 0
expect "SMITH" "view header"
expect "ACME SUPPLY" "view vendor"
expect "X100" "view line"
type_text x
expect "TOTAL COST OF THIS ORDER: 7.50" "view totals"
type_text x
expect "Purchase Order To View :" "view prompt again"
key_esc

# Starting number.
choose 10
expect "SET STARTING PURCHASE ORDER #" "starting number"
field 1
message "Purchase Order Number Exists"
field 1000
expect "New Starting Number Will Be 1000" "new number"
type_text x
[[ "$(od -An -tf4 "$root/data/postart.dat" | tr -d ' ')" == 1000 ]] || fail "POSTART.DAT does not hold 1000"

# Leaving with a back-up.
expect "Enter Selection Number and Press ENTER" "menu before leaving"
key_esc
expect "Do You Wish To Back Up Your Data" "back-up question"
type_text y
expect "Insert Diskette In Drive A:" "diskette prompt"
type_text x
message "Data Has Been Backed-Up"
expect_restored 0
unzip -tq "$backup/purback.zip" > /dev/null 2>&1 || fail "the back-up archive does not test clean"
unzip -l "$backup/purback.zip" 2>/dev/null | grep -q "data/vendor.dat" || fail "the back-up lacks data/vendor.dat"
stop

# A restart finds everything: the vendor in its look-up, the port and the counter.
start --keep --lpt1 "$spool" --backup-to "$backup"
choose 4
expect "VENDOR MAINTENANCE" "vendors after restart"
field v
type_text "~"
expect "BOLT BROS" "vendor look-up after restart"
key_esc
key_esc
choose 10
expect "Current Starting PO # ==> 1000" "counter after restart"
key_esc
expect "Was NOT Changed, and Remains : 1000" "unchanged number"
type_text x
expect "Enter Selection Number and Press ENTER" "menu after restart"
key_esc
expect "Do You Wish To Back Up Your Data" "back-up question after restart"
type_text n
expect_restored 0
stop

echo "order flow took $((SECONDS - started)) s"
finish "e2e order flow"
