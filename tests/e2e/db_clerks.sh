#!/usr/bin/env bash
# Two clerks in real terminals on one PostgreSQL database (a private server): the same vendor
# added by both, a clerk killed, the server restarted under the other, and no password in ps.
set -u
source "$(dirname "$0")/lib.bash"
source "$(dirname "$0")/../pg/cluster.bash"

pg_start_purchasing
# A password the server does not need (trust), to see that it is never shown.
uri="postgresql://quorvane:s3cret@/purchasing?host=$pg_dir"

# Clerk N's terminal: sessions c1, c2; both on the same data directory, which a database
# does not lock.
clerk_start() {
    local n=$1
    shift
    rm -f "$work/exit$n"
    tm new-session -d -s "c$n" -x 80 -y 25 \
        "env TERM=xterm-256color sh -c '\"$prog\" --database=\"$uri\" --root \"$work/root\" $*; echo EXIT=\$? > \"$work/exit$n\"; exec sleep 600'"
}
on() { tm capture-pane -p -t "c$1"; }
shows_on() { on "$1" | grep -qF -- "$2"; }
expect_on() { wait_until 30 shows_on "$1" "$2" || { fail "clerk $1: '$2' not shown"; on "$1"; }; }
keys() { tm send-keys -t "c$1" -l -- "$2"; }
enter() { tm send-keys -t "c$1" -H 0d; }
field_on() {
    keys "$1" "$2"
    enter "$1"
}
pid_of() {
    local d
    for d in /proc/[0-9]*; do
        if [[ "$(readlink "$d/exe" 2>/dev/null)" == "$prog" ]] && tr '\0' ' ' < "$d/cmdline" | grep -qF -- "--database"; then
            tr '\0' ' ' < "$d/cmdline" | grep -qF -- "$2" && { echo "${d#/proc/}"; return 0; }
        fi
    done
    return 1
}

clerk_start 1 --init
expect_on 1 "Enter Selection Number and Press ENTER"
clerk_start 2 --lpt1 "$work/two.prn"
expect_on 2 "Enter Selection Number and Press ENTER"
[[ "$(pg_query purchasing 'SELECT version FROM schema_version')" == 3 ]] || fail "--init made no tables"
for d in /proc/[0-9]*; do
    [[ "$(readlink "$d/exe" 2>/dev/null)" == "$prog" ]] || continue
    tr '\0' ' ' < "$d/cmdline" | grep -qF s3cret && fail "ps shows the password: $(tr '\0' ' ' < "$d/cmdline")"
done

# Both type the same new vendor; the first ENTER stores it, the second is told it exists.
for n in 1 2; do
    field_on $n 4
    expect_on $n "VENDOR MAINTENANCE"
    field_on $n a
    for f in "ACME SUPPLY" "12 MAIN ST" "SPRINGFIELD" "IL" "62701" "2175551234"; do field_on $n "$f"; done
    keys $n 2175559876
done
enter 1
expect_on 1 "Vendor Added"
enter 2
expect_on 2 "Vendor Already Exists"
[[ "$(pg_query purchasing 'SELECT count(*) FROM vendor')" == 1 ]] || fail "the vendor is not stored once"

# Clerk 1 is killed in the middle of the next vendor; clerk 2 goes on at once.
keys 1 x
field_on 1 "BOLT BROS"
pid1=$(pid_of 1 "--init") || fail "no pid for clerk 1"
[[ -n "${pid1:-}" ]] && kill -9 "$pid1"
keys 2 x
expect_on 2 "Vendor NOT Added"
keys 2 x
field_on 2 "CLAMP CO"
for f in "1 ELM ST" "PEORIA" "IL" "61602" "3095550000" "3095550001"; do field_on 2 "$f"; done
expect_on 2 "Vendor Added"

# The server restarts under clerk 2, who then adds one more: the connection is made again.
pg_restart_immediate || fail "the server did not restart"
keys 2 x
field_on 2 "DRILL INC"
for f in "2 OAK ST" "PEORIA" "IL" "61602" "3095550002" "3095550003"; do field_on 2 "$f"; done
expect_on 2 "Vendor Added"
[[ "$(pg_query purchasing "SELECT string_agg(name, ',' ORDER BY pos) FROM vendor")" == "ACME SUPPLY,CLAMP CO,DRILL INC" ]] ||
    fail "vendors: $(pg_query purchasing 'SELECT name FROM vendor ORDER BY pos')"

# Clerk 2 leaves normally.
keys 2 x
tm send-keys -t c2 -H 1b
expect_on 2 "Vendor NOT Added"
keys 2 x
tm send-keys -t c2 -H 1b
expect_on 2 "Enter Selection Number and Press ENTER"
tm send-keys -t c2 -H 1b
expect_on 2 "Do You Wish To Back Up Your Data"
keys 2 n
wait_until 30 test -s "$work/exit2" || fail "clerk 2 did not end"
[[ "$(cat "$work/exit2" 2>/dev/null)" == EXIT=0 ]] || fail "clerk 2: $(cat "$work/exit2" 2>/dev/null)"

# Started on a database without tables: the clear message and status 40.
"$pg_bin/createdb" -h "$pg_dir" -U quorvane empty
out=$("$prog" --database="postgresql://quorvane@/empty?host=$pg_dir" 2>&1 < /dev/null)
st=$?
((st == 40)) || fail "status $st on a database without tables"
[[ "$out" == *"--init"* ]] || fail "no hint at --init: $out"

# libpq's own variables choose the database when --database is given empty.
out=$(PGHOST="$pg_dir" PGUSER=quorvane PGDATABASE=purchasing "$prog" export vendors --database= 2>&1)
[[ "$out" == *"DRILL INC"* ]] || fail "export through the PG variables: $out"

# The server goes away for good under a clerk typing a vendor: the message names what was not
# written, the program ends with status 40 and the terminal is restored.
clerk_start 3
expect_on 3 "Enter Selection Number and Press ENTER"
field_on 3 4
expect_on 3 "VENDOR MAINTENANCE"
field_on 3 a
for f in "EMBER LTD" "3 ASH ST" "PEORIA" "IL" "61602" "3095550004"; do field_on 3 "$f"; done
keys 3 3095550005
pg_stop
enter 3
expect_on 3 "Error Writing  -->  VENDOR.DAT"
wait_until 30 test -s "$work/exit3" || fail "clerk 3 did not end"
[[ "$(cat "$work/exit3" 2>/dev/null)" == EXIT=40 ]] || fail "clerk 3: $(cat "$work/exit3" 2>/dev/null), expected EXIT=40"
[[ "$(tm display -p -t c3 '#{alternate_on}')" == 0 ]] || fail "clerk 3's terminal still on the alternate screen"

finish "e2e two clerks on a database"
