#!/usr/bin/env bash
# Three clerks in real terminals on one PostgreSQL database: one generates POs while the
# second is turned away from generating and the third orders on; then two print the new POs
# at once and each PO is printed once.
set -u
source "$(dirname "$0")/lib.bash"
source "$(dirname "$0")/../pg/cluster.bash"

pg_start_purchasing
uri="postgresql://quorvane@/purchasing?host=$pg_dir"
# The tables, made by copying an empty data directory in.
mkdir -p "$work/empty/data" "$work/empty/purch"
"$prog" copy "$work/empty" "$uri" > /dev/null || fail "copy of an empty directory"
"$pg_bin/psql" -X -q -h "$pg_dir" -U quorvane -d purchasing -v ON_ERROR_STOP=1 <<'SQL' || fail "fixture"
INSERT INTO category (cat, cat_desc) VALUES ('HW', 'HARDWARE');
INSERT INTO vendor (name, street, city, state, zip, phone, fax) VALUES
  ('ACME SUPPLY', '12 MAIN ST', 'SPRINGFIELD', 'IL', '62701', '2175551234', '2175559876'),
  ('BOLT BROS', '9 RIVER RD', 'PEORIA', 'IL', '61602', '3095550000', '3095550001');
INSERT INTO product (supplier, priority, vend_code, category, description, unit_measure, price, rop, roq) VALUES
  ('ACME SUPPLY', 1, 'X100', 'HW', 'WIDGET', 'EA', 2.5, 10, 20),
  ('BOLT BROS', 1, 'B7', 'HW', 'BOLT 7MM', 'BX', 1.25, 5, 50),
  ('ACME SUPPLY', 1, 'Z9', 'HW', 'PAD', 'PK', 1.75, 3, 12);
INSERT INTO ship_to (sname, sstreet, scity, sstate, szip, special) VALUES
  ('MAIN OFFICE', '1 ELM ST', 'SPRINGFIELD', 'IL', '62701', 'DOCK 3 ONLY');
UPDATE po_counter SET next_po = 1000;
UPDATE printer_port SET port = 1;
SQL
[[ "$(pg_query purchasing 'SELECT count(*) FROM product')" == 3 ]] || fail "no tables: $(pg_query purchasing 'SELECT 1' 2>&1)"

clerk_start() {
    local n=$1
    tm new-session -d -s "c$n" -x 80 -y 25 \
        "env TERM=xterm-256color sh -c '\"$prog\" --database=\"$uri\" --root \"$work/root$n\" --init --lpt1 \"$work/spool$n\"; echo EXIT=\$? > \"$work/exit$n\"; exec sleep 600'"
}
on() { tm capture-pane -p -t "c$1"; }
failure_screens() {
    for n in 1 2 3; do
        echo "--- clerk $n$([[ -s "$work/exit$n" ]] && echo ", ended: $(cat "$work/exit$n")"):"
        on "$n" 2>&1
    done
    ps -eo pid,stat,wchan:20,args | grep -F -- "$prog" | grep -v grep
}
shows_on() { on "$1" | grep -qF -- "$2"; }
expect_on() { wait_until 30 shows_on "$1" "$2" || fail "clerk $1: '$2' not shown"; }
keys() { tm send-keys -t "c$1" -l -- "$2"; }
enter() { tm send-keys -t "c$1" -H 0d; }
esc() { tm send-keys -t "c$1" -H 1b; }
field_on() { keys "$1" "$2"; enter "$1"; }
message_on() { expect_on "$1" "$2"; keys "$1" x; wait_until 30 eval '! shows_on '"$1"' "$2"' || fail "clerk $1: '$2' stays"; }
# Posting data and one item, then back at the order-entry menu.
order() {
    local n=$1 code=$2
    field_on "$n" 1
    expect_on "$n" "Please Choose An Option:"
    keys "$n" 1
    expect_on "$n" "Input Data To Post With Items"
    for f in clerk$n 06 15 93 07 01 93; do field_on "$n" "$f"; done
    expect_on "$n" "ENTER ORDER ITEMS"
    field_on "$n" a
    field_on "$n" hw; field_on "$n" "$code"; field_on "$n" 3
    message_on "$n" "Item Placed For Order"
    esc "$n"
    message_on "$n" "Item NOT Placed For Order"
    esc "$n"
    expect_on "$n" "Please Choose An Option:"
}

for n in 1 2 3; do clerk_start $n; expect_on $n "Enter Selection Number and Press ENTER"; done
order 1 x100
order 2 b7

# Clerk 1 generates and stops at the first ship-to name.
keys 1 2
expect_on 1 "2 Vendors Found"
expect_on 1 "Ship-To Address For This PO"
# Clerk 2 is turned away at once; clerk 3 orders meanwhile.
keys 2 2
expect_on 2 "Another Clerk Is Generating POs - Try Again Later"
keys 2 x
order 3 z9
field_on 1 "MAIN OFFICE"
wait_until 30 eval 'shows_on 1 "1001"' || fail "second PO not started"
field_on 1 "MAIN OFFICE"
message_on 1 "All Purchase Orders Have been Generated"
[[ "$(pg_query purchasing "SELECT string_agg(number::text, ',' ORDER BY pos) FROM new_po")" == "1000,1001" ]] ||
    fail "new POs: $(pg_query purchasing 'SELECT number FROM new_po')"
[[ "$(pg_query purchasing "SELECT string_agg(v_code, ',') FROM ordered_item")" == Z9 ]] ||
    fail "pending: $(pg_query purchasing 'SELECT v_code FROM ordered_item')"

# Clerks 1 and 2 print the new POs at once.
for n in 1 2; do esc $n; expect_on $n "Enter Selection Number and Press ENTER"; field_on $n 2; expect_on $n "PRINT PURCHASE ORDERS"; done
keys 1 1
keys 2 1
for n in 1 2; do expect_on $n "The Purchase Orders Have Been Printed"; done
[[ "$(pg_query purchasing "SELECT string_agg(number::text, ',' ORDER BY pos) FROM printed_po")" == "1000,1001" ]] ||
    fail "printed: $(pg_query purchasing 'SELECT number FROM printed_po')"
for v in "ACME SUPPLY" "BOLT BROS"; do
    count=$(cat "$work"/spool1 "$work"/spool2 2>/dev/null | grep -c "$v")
    ((count == 1)) || fail "$v printed $count times"
done

finish "e2e three clerks generating and printing on a database"
