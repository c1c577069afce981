#!/usr/bin/env bash
# The install tree: `cmake --install` into a temporary DESTDIR puts exactly the expected
# files in place, no build path is compiled in, and the installed program finds its archiver
# and its modules in libexec, backs up through the one and makes a PDF and a workbook with the
# others; without them it says which one it cannot load.
# Usage: install_tree.sh BUILD_DIR
set -u
build=$(realpath "$1")
dest=$(mktemp -d /tmp/qv-install-XXXXXX)
trap 'rm -rf "$dest"' EXIT

DESTDIR="$dest" cmake --install "$build" --prefix /opt/qv > "$dest.log" 2>&1 || { cat "$dest.log"; exit 1; }
rm -f "$dest.log"
installed=$(cd "$dest" && find . -type f -o -type l | sort)
expected="./opt/qv/bin/quorvane
./opt/qv/libexec/quorvane/quorvane-archive.so
./opt/qv/libexec/quorvane/quorvane-archiver
./opt/qv/libexec/quorvane/quorvane-pdf.so
./opt/qv/libexec/quorvane/quorvane-pg.so
./opt/qv/libexec/quorvane/quorvane-sheets.so
./opt/qv/share/applications/quorvane.desktop
./opt/qv/share/doc/quorvane/LICENSE
./opt/qv/share/doc/quorvane/README.md
./opt/qv/share/man/man1/quorvane.1.gz"
if [[ "$installed" != "$expected" ]]; then
    echo "FAIL: installed files differ:"
    diff <(echo "$expected") <(echo "$installed")
    exit 1
fi
failures=0
[[ -x "$dest/opt/qv/libexec/quorvane/quorvane-archiver" ]] || { echo "FAIL: archiver not executable"; failures=1; }
if grep -qaF "$build/libexec" "$dest/opt/qv/bin/quorvane"; then
    echo "FAIL: the build's libexec directory is compiled into the program"
    failures=1
fi
gzip -t "$dest/opt/qv/share/man/man1/quorvane.1.gz" || { echo "FAIL: manual not gzip"; failures=1; }
if command -v desktop-file-validate > /dev/null; then
    desktop-file-validate "$dest/opt/qv/share/applications/quorvane.desktop" || failures=1
fi
grep -qx "Terminal=true" "$dest/opt/qv/share/applications/quorvane.desktop" || { echo "FAIL: not Terminal=true"; failures=1; }

# The modules, found beside the archiver wherever the tree is; a tree without them.
program="$dest/opt/qv/bin/quorvane"
data="$dest/root"
mkdir -p "$data/data" "$data/purch"
"$program" spend --pdf "$dest/spend.pdf" --root "$data" > /dev/null || { echo "FAIL: no PDF"; failures=1; }
[[ "$(head -c 5 "$dest/spend.pdf" 2> /dev/null)" == "%PDF-" ]] || { echo "FAIL: not a PDF"; failures=1; }
"$program" export vendors --format xlsx -o "$dest/vendors.xlsx" --root "$data" || { echo "FAIL: no workbook"; failures=1; }
"$program" import vendors "$dest/vendors.xlsx" --dry-run --root "$data" > /dev/null || { echo "FAIL: workbook not read"; failures=1; }
bare="$dest/bare"
mkdir -p "$bare/bin" "$bare/libexec/quorvane"
cp "$program" "$bare/bin/"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1], "w").writestr("data/", "")' "$dest/bare.zip"
for args in "spend --pdf $dest/bare.pdf" "export vendors --format xlsx -o $dest/bare.xlsx" \
            "--database host=/nonexistent" "export vendors --database host=/nonexistent -o $dest/bare.csv" \
            "restore $dest/bare.zip"; do
    # shellcheck disable=SC2086
    "$bare/bin/quorvane" $args --root "$data" > /dev/null 2> "$dest/error" < /dev/null
    status=$?
    case "$args" in
        *--database*) module=quorvane-pg.so ;;
        export*) module=quorvane-sheets.so ;;
        restore*) module=quorvane-archive.so ;;
        *) module=quorvane-pdf.so ;;
    esac
    if [[ "$status" != 1 ]] || ! grep -q "cannot load $module: $bare/libexec/quorvane/$module: cannot open" "$dest/error"; then
        echo "FAIL: $args without its module: exit $status, said: $(cat "$dest/error")"
        failures=1
    fi
    [[ ! -e "$dest/bare.pdf" && ! -e "$dest/bare.xlsx" && ! -e "$dest/bare.csv" ]] || { echo "FAIL: $args left a file"; failures=1; }
done

# The back-up of the installed program, in a real terminal.
source "$(dirname "$0")/../e2e/lib.bash" "$dest/opt/qv/bin/quorvane"
trap 'cleanup; rm -rf "$dest"' EXIT
((failures == 0)) || fail "install tree"
start --backup-to "$work/backup"
key_esc
wait_until 30 shows "Do You Wish To Back Up Your Data" || fail "back-up question not shown"
type_text y
wait_until 30 shows "Press Any Key To Continue" || fail "diskette prompt not shown"
type_text x
wait_until 30 shows "Data Has Been Backed-Up" || fail "the installed archiver did not back up"
type_text x
wait_until 30 exited || fail "program did not end"
unzip -l "$work/backup/purback.zip" 2> /dev/null | grep -q "data/" || fail "no data in the archive"
finish install_tree
