#!/usr/bin/env bash
# Keys as a slow link delivers them: several in one write. ESC and the keys after it are all
# keys, however they arrive, and ESCDELAY sets how long a lone ESC waits.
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
