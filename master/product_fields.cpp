// The entry fields of the product screen, its value display and its code list.
#include "master/product_fields.h"

#include <cstdlib>
#include <cstring>

#include "master/vendors.h"
#include "shell/console/console.h"
#include "shell/field.h"
#include "shell/look_list.h"
#include "shell/messages.h"
#include "shell/screen.h"
#include "store/globals.h"
#include "store/lookup.h"
#include "store/storage.h"
#include "store/text.h"

namespace qv {

namespace {

const field_spec supplier_spec = rule_field(rules::supplier, 7, {{33, 25}}, ff_lookup);
const field_spec code_spec = rule_field(rules::vend_code, 8, {{20, 15}}, ff_lookup);

// The digits of the numeric fields as typed.
char p_temp[8];

void show_priority() {
    gotoxy(19, 9);
    cprintf("%d", prods[0].priority);
}
void show_description() {
    gotoxy(23, 11);
    cprintf("%s", prods[0].description);
}
void show_unit() {
    gotoxy(19, 12);
    cprintf("%s", prods[0].unit_measure);
}
// A price of seven digits runs three cells past its block; those cells are blanked first
// so that no tail of a longer price stays behind a shorter one.
void blank_price_tail() {
    textbackground(0);
    blank_cells(21, 13, 3);
    textbackground(1);
}
void show_price() {
    blank_price_tail();
    gotoxy(14, 13);
    cprintf("%.2f", prods[0].price);
}
void show_rop() {
    gotoxy(42, 13);
    cprintf("%d", prods[0].rop);
}
void show_roq() {
    gotoxy(71, 13);
    cprintf("%d", prods[0].roq);
}

void store_priority(const char* t) { prods[0].priority = static_cast<int16_t>(t[0] - '0'); }
void store_price(const char* t) { prods[0].price = static_cast<float>(std::strtod(t, nullptr)); }
void store_rop(const char* t) { prods[0].rop = static_cast<int16_t>(std::atoi(t)); }
void store_roq(const char* t) { prods[0].roq = static_cast<int16_t>(std::atoi(t)); }

struct value_field {
    int number;
    int prev;
    int next;
    field_spec spec;
    char* member;                     // text fields are typed into the record itself
    void (*store)(const char* text);  // numeric fields: their digits converted
    void (*show)();
};

const value_field value_fields[] = {
    {6, 7, 5, rule_field(rules::priority, 9, {{19, 1}}, ff_none), nullptr, store_priority, show_priority},
    {5, 6, 4, rule_field(rules::description, 11, {{23, 34}}, ff_none), prods[0].description, nullptr, show_description},
    {4, 5, 3, rule_field(rules::unit_measure, 12, {{19, 5}}, ff_none), prods[0].unit_measure, nullptr, show_unit},
    {3, 4, 15, rule_field(rules::price, 13, {{14, 7}}, ff_none), nullptr, store_price, show_price},
    {15, 3, 14, rule_field(rules::rop, 13, {{42, 4}}, ff_quiet), nullptr, store_rop, show_rop},
    {14, 15, 0, rule_field(rules::roq, 13, {{71, 4}}, ff_quiet), nullptr, store_roq, show_roq},
};

// Whether the typed code is taken, found as every look-up finds a key (the product holding
// it, or the file's last one, left in prods[1]).
bool code_exists() { return product_exists() == 1; }

}  // namespace

int prod_supply(int x) {
    switch (field_key(supplier_spec, prods[0].supplier, x)) {
    case fe_lookup:
        vend_look(6, 15);
        input_block(33, 7, 25);
        textbackground(1);
        return 0;
    case fe_prev: field = 2; break;
    case fe_escape: field = -1; break;
    case fe_next:
        // Trailing blanks stay: the name must match a vendor's exactly.
        std::memcpy(vends[0].name, prods[0].supplier, sizeof vends[0].name);
        if (validate_exist(2)) {
            field = 7;
        } else {
            not_exist("Vendor");
            prods[0].supplier[0] = 0;
            x = 0;
            blank_rest(supplier_spec, x);
        }
        break;
    default: break;
    }
    return x;
}

int prod_vcode(int x, char i_mode) {
    switch (field_key(code_spec, prods[0].vend_code, x)) {
    case fe_lookup:
        item_look(6, 15);
        input_block(20, 8, 15);
        textbackground(1);
        return 0;
    case fe_prev: field = 1; break;
    case fe_escape: field = -1; break;
    case fe_next: {
        trim_trailing_blanks(prods[0].vend_code);
        field = 6;
        // Add only asks whether the code is taken: the category and supplier typed stay.
        const bool refused = i_mode == 'A' ? code_exists() : validate_exist(4) == 0;
        if (refused) {
            user_message(i_mode == 'A' ? "Vendor Product Code Exists" : "Item NOT Found");
            textbackground(1);
            x = 0;
            field = 7;
            blank_rest(code_spec, x);
        }
        break;
    }
    default: break;
    }
    return x;
}

void take_value(bool edit) {
    for (const value_field& v : value_fields) {
        if (v.number != field) continue;
        field_spec spec = v.spec;
        if (edit) spec.flags |= ff_empty_exit;
        char* text = v.member ? v.member : p_temp;
        if (!v.member) p_temp[0] = 0;
        int index = 0;
        const field_event event = take_field(spec, text, &index);
        const bool kept = edit && index == 0;
        if (event == fe_escape) {
            field = -1;
        } else if (event == fe_next) {
            if (!v.member && !kept) v.store(p_temp);
            // An entry typed and erased shows the stored value again.
            if (!v.member && kept) v.show();
            field = v.next;
        } else if (edit && v.number == 6) {
            clear_values();
            textbackground(1);
            field = 7;
        } else {
            if (!edit && (v.number == 15 || v.number == 14)) {
                (v.number == 15 ? prods[0].rop : prods[0].roq) = 0;
                clear_field(spec);
            }
            // In edit the digits typed are dropped and the stored value shown again.
            if (edit && !v.member) v.show();
            field = v.prev;
        }
        return;
    }
}

void display_prod() {
    textcolor(15);
    textbackground(1);
    show_priority();
    show_description();
    show_unit();
    show_price();
    show_rop();
    show_roq();
}

void clear_values() {
    input_block(19, 9, 1);
    input_block(23, 11, 34);
    input_block(19, 12, 5);
    input_block(14, 13, 7);
    blank_price_tail();
    input_block(42, 13, 4);
    input_block(71, 13, 4);
}

void prod_clear() {
    input_block(17, 6, 2);
    input_block(20, 8, 15);
    input_block(33, 7, 25);
    clear_values();
}

int item_look(int length, int y) {
    static const int columns[] = {1};
    look_pager pager = look_start(length, y, columns, 1);
    scan_records(prods[1], [&] {
        if (!same_key(prods[1].category, prods[0].category) || !same_key(prods[1].supplier, prods[0].supplier))
            return false;
        gotoxy(1, look_row(pager));
        cprintf("          %s  ", prods[1].vend_code);
        gotoxy(28, look_row(pager));
        cprintf(":  %s", prods[1].description);
        return !look_advance(pager);
    });
    return 0;
}

}  // namespace qv
