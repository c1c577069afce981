/*
 * Finds stored records by a key that the caller has put in element [0] of a shared buffer. A scan
 * reads into element [1]; on a match, the validate_exist path copies the other members across to
 * [0], while the remaining checks only report 1 or 0. Every lookup over products reuses prods[1],
 * so its contents last only until the next one.
 */
#include "store/lookup.h"

#include <cstdio>
#include <cstring>

#include "store/globals.h"
#include "store/storage.h"
#include "store/text.h"

namespace qv {

namespace {

int find_vendor() {
    // On a miss this returns before any copy, so vends[0] keeps what it held.
    if (!find_record(vends[1], &vendor::name, vends[0].name)) return 0;
    copy_text(vends[0].street, vends[1].street);
    copy_text(vends[0].city, vends[1].city);
    copy_text(vends[0].state, vends[1].state);
    copy_text(vends[0].zip, vends[1].zip);
    copy_text(vends[0].phone, vends[1].phone);
    copy_text(vends[0].fax, vends[1].fax);
    return 1;
}

int find_ship_to() {
    if (!find_record(shipad[1], &ship_to::sname, shipad[0].sname)) return 0;
    copy_text(shipad[0].sstreet, shipad[1].sstreet);
    copy_text(shipad[0].scity, shipad[1].scity);
    copy_text(shipad[0].sstate, shipad[1].sstate);
    copy_text(shipad[0].szip, shipad[1].szip);
    copy_text(shipad[0].special, shipad[1].special);
    return 1;
}

int find_product() {
    // Relies on product_exists leaving the matching record in prods[1].
    if (!product_exists()) return 0;
    // The key, vend_code, is equal already.
    copy_text(prods[0].category, prods[1].category);
    copy_text(prods[0].supplier, prods[1].supplier);
    prods[0].priority = prods[1].priority;
    copy_text(prods[0].description, prods[1].description);
    copy_text(prods[0].unit_measure, prods[1].unit_measure);
    prods[0].price = prods[1].price;
    prods[0].rop = prods[1].rop;
    prods[0].roq = prods[1].roq;
    return 1;
}

int find_category() {
    if (!find_record(legal_codes[1], &cat_code::cat, legal_codes[0].cat)) return 0;
    copy_text(legal_codes[0].cat_desc, legal_codes[1].cat_desc);
    return 1;
}

}  // namespace

int product_exists() { return find_record(prods[1], &inventory::vend_code, prods[0].vend_code); }

int validate_exist(int menu_item) {
    switch (menu_item) {
    case 2: return find_vendor();
    case 3: return find_ship_to();
    case 4: return find_product();
    case 11: return find_category();
    // An unlisted number, such as 5, gives the same 0 as a key not found.
    default: return 0;
    }
}

// The key comes from the category buffer but the scan runs over products, so legal_codes stays
// untouched.
int check_cats() { return find_record(prods[1], &inventory::category, legal_codes[0].cat); }

int check_vend() { return find_record(prods[1], &inventory::supplier, vends[0].name); }

int check_prod() { return find_record(select[1], &ordered::v_code, prods[0].vend_code); }

}  // namespace qv
