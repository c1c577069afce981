#!/usr/bin/env bash
# Numbers in a comma-decimal locale: unit prices typed on the product screen are stored and
# shown with the point, without grouping, however LANG, LC_ALL or LC_NUMERIC name a German
# locale. The locale is generated into the test's own directory when the system lacks it.
set -u
source "$(dirname "$0")/lib.bash"

# A working de_DE.UTF-8: the system's, else one made with localedef; status 77 (skipped)
# only when neither can be had.
locale_env=""
comma_locale() { env $locale_env LC_ALL=de_DE.UTF-8 bash -c 'printf "%.1f" 2,5' 2>/dev/null; }
if [[ "$(comma_locale)" != "2,5" ]]; then
    mkdir -p "$work/locales"
    localedef -i de_DE -f UTF-8 "$work/locales/de_DE.UTF-8" >/dev/null 2>&1
    locale_env="LOCPATH=$work/locales"
    if [[ "$(comma_locale)" != "2,5" ]]; then
        echo "SKIP: the de_DE.UTF-8 locale is not installed and localedef could not make it (install 'locales')"
        exit 77
    fi
fi

pad() {
    printf '%s' "$1"
    head -c $(($2 - ${#1})) /dev/zero
}
# Price bytes (little-endian float) at offset 88 of each 96-byte product record.
price_bytes() { od -An -tx1 -j $((96 * $1 + 88)) -N 4 "$work/root/data/invitems.dat" | tr -s ' ' | sed 's/^ //;s/ $//'; }
text_is() { [[ "$(text_at "$1" "$2" "$3")" == "$4" ]]; }

# The typed price, the float stored, the price the view shows. The comma is not a key of
# the price field in any locale, so "3,75" is the digits 375.
inputs=(
    "2.50|00 00 20 40|2.50   "
    "1234.5|00 50 9a 44|1234.50"
    "3,75|00 80 bb 43|375.00 "
)
locales=(
    "-u LC_ALL -u LC_NUMERIC LANG=de_DE.UTF-8"
    "LC_ALL=de_DE.UTF-8"
    "-u LC_ALL LANG=C.UTF-8 LC_NUMERIC=de_DE.UTF-8"
    "LC_ALL=C.UTF-8"
)

for loc in "${locales[@]}"; do
    rm -rf "$work/root"
    mkdir -p "$work/root/data" "$work/root/purch"
    { pad AA 3; pad TOOLS 20; } > "$work/root/data/categor.dat"
    { pad "ACME SUPPLY" 26; head -c 90 /dev/zero; } > "$work/root/data/vendor.dat"
    start_env="$loc $locale_env"
    start --keep
    type_text 5
    key_enter
    wait_until 30 shows "PRODUCT MAINTENANCE" || fail "[$loc] product screen not shown"
    type_text a
    key_enter
    n=0
    for row in "${inputs[@]}"; do
        IFS='|' read -r typed stored shown <<< "$row"
        for f in aa "acme supply" "x$n" 1 hammer ea "$typed" 1 1; do
            type_text "$f"
            key_enter
        done
        wait_until 30 shows ". . Product Added . ." || fail "[$loc] product $typed not added"
        type_text x
        wait_until 30 hides ". . Product Added . ." || fail "[$loc] message box stays"
        [[ "$(price_bytes $n)" == "$stored" ]] || fail "[$loc] $typed stored as $(price_bytes $n), expected $stored"
        n=$((n + 1))
    done
    key_esc
    wait_until 30 shows ". . Product NOT Added . ." || fail "[$loc] escape did not end the add"
    type_text x
    type_text v
    key_enter
    n=0
    for row in "${inputs[@]}"; do
        IFS='|' read -r typed stored shown <<< "$row"
        for f in aa "acme supply" "x$n"; do
            type_text "$f"
            key_enter
        done
        wait_until 30 text_is 14 13 7 "$shown" || fail "[$loc] $typed shown as '$(text_at 14 13 7)', expected '$shown'"
        type_text x
        wait_until 30 text_is 14 13 7 "       " || fail "[$loc] view did not go on to the next product"
        n=$((n + 1))
    done
    stop
done

finish "e2e locale"
