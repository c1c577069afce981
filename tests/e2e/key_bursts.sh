#!/usr/bin/env bash
# Keys as a slow link delivers them: several in one write. ESC and the keys after it are all
# keys, however they arrive, and ESCDELAY sets how long a lone ESC waits. The back-up that the
# burst answers leaves none of the archiver's output on the terminal, only the archive's name.
set -u
source "$(dirname "$0")/lib.bash"

burst() { tm send-keys -t qv -H "$@"; }

start --backup-to "$work/backup"
# ESC leaves the vendor screen, 7 ENTER then chooses the categories.
type_text 4
key_enter
wait_until 30 shows "VENDOR MAINTENANCE" || fail "vendor screen not shown"
burst 1b 37 0d
wait_until 30 shows "MAINTAIN PRODUCT CATEGORIES" || fail "ESC 7 ENTER in one write did not reach the categories"
key_esc
wait_until 30 shows "Enter Selection Number and Press ENTER" || fail "main menu not back"
# ESC at the menu and Y in one write: the back-up question is answered.
burst 1b 79
wait_until 30 shows "Insert Diskette In Drive A:" || fail "Y after ESC in one write was not the answer"
type_text x
wait_until 30 shows "Data Has Been Backed-Up" || fail "back-up not reported"
type_text x
expect_restored 0
wait_until 30 shows "quorvane: data backed up to $work/backup/purback.zip" || fail "the archive is not named after the end"
hides "adding:" || fail "the archiver's output is on the terminal"
grep -q "adding: data/vendor.dat" "$work/backup/purback.log" || fail "the archiver's output is not in purback.log"
[[ "$(screen | grep -c .)" == 1 ]] || fail "more than the one line left on the terminal"
stop

# With ESCDELAY=1500 a lone ESC waits that long; the digit after it still counts.
start_env="ESCDELAY=1500" start
type_text 4
key_enter
wait_until 30 shows "VENDOR MAINTENANCE" || fail "vendor screen not shown"
key_esc
sleep 0.5
shows "VENDOR MAINTENANCE" || fail "ESC acted before ESCDELAY had passed"
wait_until 30 shows "Enter Selection Number and Press ENTER" || fail "ESC did not leave the vendor screen"
stop

finish "e2e key_bursts"
