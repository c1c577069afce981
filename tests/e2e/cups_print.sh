#!/usr/bin/env bash
# Printing new POs from the screens through a real CUPS spooler: a private cupsd on its own
# port, spool and configuration under the test's directory, and a queue whose backend keeps
# each job as a file. The run's POs must arrive as one PDF job whose text holds them.
set -u
source "$(dirname "$0")/lib.bash"

for tool in cupsd lp lpadmin lpstat pdftotext pdfinfo; do
    if ! command -v "$tool" >/dev/null 2>&1 && [[ ! -x "/usr/sbin/$tool" ]]; then
        echo "SKIP: $tool is not installed (packages cups, cups-client, cups-daemon, poppler-utils)"
        exit 0
    fi
done
PATH=$PATH:/usr/sbin

cups="$work/cups"
jobs="$work/jobs"
mkdir -p "$cups"/{spool/tmp,cache,state,log,serverbin/backend} "$jobs"
chmod 755 "$work" "$cups" "$cups"/serverbin "$cups"/serverbin/backend
chmod 1777 "$jobs"
# Everything but the backends from the installed CUPS.
for d in cgi-bin daemon filter monitor notifier; do
    [[ -e "/usr/lib/cups/$d" ]] && ln -s "/usr/lib/cups/$d" "$cups/serverbin/$d"
done

# The capture backend: each job's data into the directory of its device URI, capture:/DIR.
# Mode 0700 makes cupsd run it as root, which can write anywhere.
cat > "$cups/serverbin/backend/capture" <<'EOF'
#!/bin/sh
if [ $# -eq 0 ]; then
    echo 'direct capture "Unknown" "Keeps each job as a file"'
    exit 0
fi
dir=${DEVICE_URI#capture:}
out="$dir/job-$1.pdf"
if [ $# -ge 6 ]; then cat "$6" > "$out.part"; else cat > "$out.part"; fi
printf '%s\n' "$3" > "$dir/job-$1.title"
mv "$out.part" "$out"
EOF
chmod 0700 "$cups/serverbin/backend/capture"

user=lp
[[ $(id -u) != 0 ]] && user=$(id -un)
start_cupsd() {
    port=$((20000 + RANDOM % 20000))
    cat > "$cups/cupsd.conf" <<EOF
Listen localhost:$port
Listen $cups/cups.sock
LogLevel debug
Browsing Off
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
    Allow all
  </Limit>
</Policy>
EOF
    cat > "$cups/cups-files.conf" <<EOF
ServerRoot $cups
ServerBin $cups/serverbin
DataDir /usr/share/cups
RequestRoot $cups/spool
TempDir $cups/spool/tmp
CacheDir $cups/cache
StateDir $cups/state
AccessLog $cups/log/access_log
ErrorLog $cups/log/error_log
PageLog $cups/log/page_log
User $user
Group $(id -gn "$user")
SystemGroup $(id -gn)
EOF
    cupsd -f -c "$cups/cupsd.conf" -s "$cups/cups-files.conf" &
    cupsd_pid=$!
    wait_until 20 eval 'lpstat -h "localhost:$port" -r 2>/dev/null | grep -q "is running"'
}
stop_cupsd() {
    [[ -n "${cupsd_pid:-}" ]] || return 0
    kill "$cupsd_pid" 2>/dev/null
    wait "$cupsd_pid" 2>/dev/null
    cupsd_pid=
}
trap 'stop_cupsd; cleanup' EXIT

started=no
for attempt in 1 2 3; do
    if start_cupsd; then started=yes; break; fi
    stop_cupsd
done
if [[ $started != yes && $(id -u) != 0 ]]; then
    echo "SKIP: cupsd could not be started as $(id -un) (CI runs this test as root)"
    exit 0
fi
if [[ $started != yes ]]; then
    fail "cupsd did not start"
    grep -E "^[EW] " "$cups/log/error_log" 2>/dev/null | tail -20
    finish cups_print
fi
server="localhost:$port"
lpadmin -h "$server" -p TESTQUEUE -E -v "capture:$jobs" -m raw 2>"$work/lpadmin.err" ||
    fail "queue not added: $(cat "$work/lpadmin.err")"

# One text member of `size` bytes, NUL-padded.
member() {
    printf '%s' "$1" > "$work/member"
    truncate -s "$2" "$work/member"
    cat "$work/member"
}
# PO `number` (its float's 4 bytes given) of one line, 3 x 2.50, for ACME SUPPLY.
po_file() {
    printf '\x03\x00\x0e\x00\xca\x07'
    printf "$2"
    printf '\x04\x00\x01\x00\xca\x07'
    member "J SMITH" 16
    member "ACME SUPPLY" 26; member "12 MAIN ST" 30; member "SPRINGFIELD" 20; member "IL" 3
    member "627011234" 11; member "2175550123" 13; member "2175550199" 13
    member "WAREHOUSE 2" 26; member "400 DOCK RD" 30; member "PEORIA" 20; member "IL" 3
    member "61602" 11; member "LEAVE AT DOCK B" 71
    member "A100" 16; member "WIDGET $1" 35; member "EA" 6
    printf '\x03\x00\x00\x00\x20\x40\x00\x00\xf0\x40'
}
mkdir -p "$work/root/data" "$work/root/purch"
po_file 1000 '\x00\x00\x7a\x44' > "$work/root/purch/1000.PUR"
po_file 1001 '\x00\x40\x7a\x44' > "$work/root/purch/1001.PUR"
printf '\x01\x00' > "$work/root/data/printer.cfg"
printf '\x00\x00\x7a\x44\x00\x40\x7a\x44' > "$work/root/newpurch.idx"

start --keep --lpt1 "\"pdf|lp -h $server -d TESTQUEUE -t quorvane-test\""
type_text 2
key_enter
wait_until 30 shows "Make A Printing Selection" || fail "printing screen not shown"
type_text 1
wait_until 30 shows "The Purchase Orders Have Been Printed" || fail "no completion message"
shows "Error Closing" && fail "the spooler refused the job"

wait_until 60 eval 'compgen -G "$jobs/job-*.pdf" >/dev/null' || fail "no job reached the queue's backend"
job=$(compgen -G "$jobs/job-*.pdf" | head -1)
if [[ -n "$job" ]]; then
    [[ $(compgen -G "$jobs/job-*.pdf" | wc -l) == 1 ]] || fail "the run made more than one job"
    pdfinfo "$job" | grep -q '^Pages: *2$' || fail "job is not two pages: $(pdfinfo "$job" 2>&1 | grep Pages)"
    text=$(pdftotext -layout "$job" -)
    for want in "PURCHASE ORDER" "No. 1000" "No. 1001" "WIDGET 1000" "WIDGET 1001" "SPRINGFIELD, IL 62701-1234" "Total cost: \$7.50"; do
        grep -qF -- "$want" <<<"$text" || fail "job text lacks '$want'"
    done
fi
wait_until 30 eval '[[ -z "$(lpstat -h "$server" -o TESTQUEUE 2>/dev/null)" ]]' || fail "job still queued"
[[ "$(od -An -tx1 "$work/root/porders.idx" | tr -d ' \n')" == 00007a4400407a44 ]] || fail "POs not recorded as printed"
tm send-keys -t qv -l " "
wait_until 30 shows "Enter Selection Number and Press ENTER" || fail "main menu not back"

# Nothing new to print: no job, and no error from lp.
type_text 2
key_enter
wait_until 30 shows "Make A Printing Selection" || fail "printing screen not shown again"
type_text 1
wait_until 30 shows "The Purchase Orders Have Been Printed" || fail "no completion message for an empty run"
shows "Error Closing" && fail "an empty run was reported as a printer error"
[[ $(compgen -G "$jobs/job-*.pdf" | wc -l) == 1 ]] || fail "an empty run made a job"
[[ -z "$(lpstat -h "$server" -W all -o TESTQUEUE 2>/dev/null | sed -n 2p)" ]] || fail "the spooler holds a second job"
stop

# The printer set once in the settings file: the screens print there, and the job is titled
# with its POs.
mkdir -p "$work/xdg/quorvane"
printf 'lpt1 = "pdf|lp -h %s -d TESTQUEUE"\n' "$server" > "$work/xdg/quorvane/config"
printf '\x00\x00\x7a\x44\x00\x40\x7a\x44' > "$work/root/newpurch.idx"
start_env="XDG_CONFIG_HOME=$work/xdg" start --keep
type_text 2
key_enter
wait_until 30 shows "Make A Printing Selection" || fail "printing screen not shown (settings file)"
type_text 1
wait_until 30 shows "The Purchase Orders Have Been Printed" || fail "not printed through the settings file's target"
wait_until 60 eval '[[ $(compgen -G "$jobs/job-*.pdf" | wc -l) == 2 ]]' || fail "no second job reached the queue"
titles=$(cat "$jobs"/job-*.title 2>/dev/null)
grep -qx "Purchase orders 1000-1001" <<<"$titles" || fail "the job is not titled with its POs: $titles"
stop

# A queue that is not there: the screen's error, and lp's own words in printer.log, named
# once the terminal is restored.
printf 'lpt1 = "pdf|lp -h %s -d NOSUCHQUEUE"\n' "$server" > "$work/xdg/quorvane/config"
printf '\x00\x00\x7a\x44' > "$work/root/newpurch.idx"
start_env="XDG_CONFIG_HOME=$work/xdg" start --keep --backup-to "$work/no-backup-yet"
type_text 2
key_enter
wait_until 30 shows "Make A Printing Selection" || fail "printing screen not shown (missing queue)"
type_text 1
wait_until 30 shows "Error Closing  -->  LPT1" || fail "a missing queue was not reported"
tm send-keys -t qv -l " "
wait_until 30 shows "Enter Selection Number and Press ENTER" || fail "main menu not back after the failure"
key_esc
wait_until 30 shows "Do You Wish To Back Up Your Data" || fail "back-up question not shown"
type_text n
wait_until 30 exited || fail "program did not end"
wait_until 10 shows "quorvane: LPT1 did not print; see $work/root/printer.log" || fail "the log is not named after the end"
grep -q "^lp: " "$work/root/printer.log" || fail "lp's message is not in the log: $(cat "$work/root/printer.log")"
grep -q "ended with status [1-9]" "$work/root/printer.log" || fail "lp's status is not in the log"
stop
stop_cupsd

finish cups_print
