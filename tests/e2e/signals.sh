#!/usr/bin/env bash
# Signals and resizes in the middle of an entry, in a real terminal: SIGTERM, SIGHUP, SIGINT,
# SIGQUIT and SIGPIPE restore the terminal and leave every confirmed record whole, and so does
# a write past a file-size limit (status 31, not a death by SIGXFSZ); a resize to 60 x 20
# and back redraws the screen and the entry goes on where it was.
set -u
source "$(dirname "$0")/lib.bash"

root="$work/root"
expect() { wait_until 30 shows "$1" || fail "${2:-step}: '$1' not shown"; }
field() {
    type_text "$1"
    key_enter
}
vendor_fields() { field "$1"; field "1 MAIN ST"; field "SPRINGFIELD"; field "IL"; field "62701"; field "2175551234"; field "2175559876"; }
# The vendor names on file, one a line (the first 26 bytes of each 116-byte record).
names_on_file() {
    local size off
    size=$(stat -c %s "$root/data/vendor.dat")
    for ((off = 0; off < size; off += 116)); do
        dd if="$root/data/vendor.dat" bs=1 skip=$off count=26 2>/dev/null | tr -d '\0'
        echo
    done
}

# One vendor confirmed, a second half typed when the signal comes.
start
for sig in TERM HUP INT QUIT PIPE; do
    case $sig in TERM) status=143 ;; HUP) status=129 ;; INT) status=130 ;; QUIT) status=131 ;; PIPE) status=141 ;; esac
    [[ $sig == TERM ]] || start --keep
    expect "Enter Selection Number and Press ENTER" "menu ($sig)"
    field 4
    expect "VENDOR MAINTENANCE" "vendors ($sig)"
    field a
    if [[ $sig == TERM ]]; then
        vendor_fields "FIRST VENDOR"
        wait_until 30 shows "Vendor Added" || fail "first vendor not added"
        type_text x
    fi
    type_text "HALF TYPED"
    wait_until 30 shows "HALF TYPED" || fail "typing not shown ($sig)"
    pid=$(program_pid) || fail "no pid ($sig)"
    kill -"$sig" "$pid"
    expect_restored "$status"
    [[ "$(stat -c %s "$root/data/vendor.dat")" == 116 ]] || fail "VENDOR.DAT damaged after SIG$sig"
    [[ "$(names_on_file)" == "FIRST VENDOR" ]] || fail "the confirmed vendor is not whole after SIG$sig"
    stop
done

# A file-size limit that ends inside the next vendor record: the write fails, the program
# says so and ends with status 31, the terminal restored and the confirmed vendor whole.
start --keep
pid=$(program_pid) || fail "no pid (file-size limit)"
prlimit --pid "$pid" --fsize=166 || fail "prlimit"
field 4
expect "VENDOR MAINTENANCE" "vendors (file-size limit)"
field a
vendor_fields "PAST THE LIMIT"
expect_restored 31
shows "Error Writing  -->  VENDOR.DAT" || fail "write past the file-size limit not reported"
[[ "$(stat -c %s "$root/data/vendor.dat")" == 116 ]] || fail "VENDOR.DAT damaged by the file-size limit"
[[ "$(names_on_file)" == "FIRST VENDOR" ]] || fail "the confirmed vendor is not whole after the file-size limit"
stop

# A resize in the middle of an entry: the notice, then the same screen, and typing goes on.
start --keep
field 4
expect "VENDOR MAINTENANCE" "vendors (resize)"
field a
type_text "SECOND"
wait_until 30 shows "SECOND" || fail "typing not shown before the resize"
tm resize-window -t qv -x 60 -y 20
expect "Please enlarge the terminal to at least 80 x 25" "notice"
tm resize-window -t qv -x 80 -y 25
expect "Vendor Name :" "screen back after the resize"
wait_until 30 shows "SECOND" || fail "the typed name did not come back"
hides "Please enlarge" || fail "notice left on screen"
type_text " ONE"
key_enter
field "2 ELM ST"; field "PEORIA"; field "IL"; field "61602"; field "3095550000"; field "3095550001"
wait_until 30 shows "Vendor Added" || fail "vendor not added after the resize"
type_text x
[[ "$(stat -c %s "$root/data/vendor.dat")" == 232 ]] || fail "VENDOR.DAT should hold two vendors"
[[ "$(names_on_file | tail -1)" == "SECOND ONE" ]] || fail "the vendor typed across the resize is not as typed"
key_esc
expect "Vendor NOT Added" "leaving add"
type_text x
key_esc
expect "Enter Selection Number and Press ENTER" "menu after the resize test"
key_esc
wait_until 30 eval 'exited || shows "Do You Wish To Back Up Your Data"'
exited || type_text n
expect_restored 0
stop

finish "e2e signals"
