// Purchase-order generation: one PO per vendor that supplies a pending item, numbered from
// the counter, each with a ship-to address asked for here and written to its own file;
// then, in one commit, the numbers are listed, the counter advanced and the items emptied.
// The files are made durable in one batch just before the commit.
#include "ordering/gen_purch.h"

#include <cstdio>
#include <string>
#include <vector>

#include "master/ship_to.h"
#include "ordering/po_plan.h"
#include "shell/console/console.h"
#include "shell/field.h"
#include "shell/messages.h"
#include "shell/screen.h"
#include "store/globals.h"
#include "store/lookup.h"
#include "store/po_numbers.h"
#include "store/storage.h"

namespace qv {

namespace {

// Any key at a full field but ENTER, TAB, BACKSPACE and ~ is ignored, ESC and SHIFT+TAB too.
const field_spec ship_to_field = rule_field(rules::name, 14, {{42, 25}}, ff_no_prev | ff_lookup_full);

void draw_progress_screen() {
    textcolor(3);
    textbackground(0);
    gotoxy(24, 4);
    cprintf("Fetching Starting PO # :");
    gotoxy(13, 6);
    cprintf("Sorting Ordered Items By Vendor :");
    gotoxy(27, 8);
    cprintf("Items Being Ordered :");
    gotoxy(24, 10);
    cprintf("Writing Purchase Order #");
    gotoxy(10, 12);
    cprintf("Vendor Name For Current PO Writing :");
    gotoxy(12, 14);
    cprintf("Ship-To Address For This PO :");
    textcolor(14);
    look_window(16);
    input_block(42, 14, 25);
}

// Takes a valid ship-to name into shipad[0]; false for ESC, which only the first PO takes.
bool take_ship_to(bool first_po) {
    shipad[0] = ship_to{};
    field = 6;
    int position = 0;
    while (field == 6) {
        const int before = position;
        switch (field_key(ship_to_field, shipad[0].sname, position)) {
        case fe_escape:
            if (first_po && before < ship_to_field.max) {
                field = -1;
                textbackground(0);
                return false;
            }
            break;
        case fe_lookup:
            ship_look(4, 17);
            textbackground(1);
            position = 0;
            clear_field(ship_to_field);
            break;
        case fe_next:
            trim_trailing_blanks(shipad[0].sname);
            position = 0;
            if (validate_exist(3)) {
                field = 5;
            } else {
                not_exist("Ship-To Address");
                shipad[0].sname[0] = 0;
            }
            clear_field(ship_to_field);
            break;
        default: break;
        }
    }
    return true;
}

// Why the numbers this generation would hand out cannot be used, or nullptr when they can.
const char* numbers_refused(size_t count) {
    if (!usable_counter(current_po)) return "POSTART.DAT Is Damaged - Set The Starting PO # Again";
    if (count == 0) return nullptr;
    const float last = current_po + static_cast<float>(count - 1);
    if (static_cast<double>(current_po) + static_cast<double>(count) > max_counter)
        return "PO #s Would Pass 999999 - Set A Lower Starting PO #";
    if (numbers_listed(current_po, last)) return "Purchase Order Number Exists - Set A New Starting PO #";
    return nullptr;
}

// Writes PO `index` of the plan; false when the user left at the first PO.
bool write_po(const po_plan& plan, size_t index, float number) {
    vends[0] = plan.vendors[index];
    textcolor(15);
    textbackground(0);
    gotoxy(49, 10);
    cprintf("%.0f", number);
    blank_cells(47, 12, 35);
    gotoxy(47, 12);
    cprintf("%s", vends[0].name);

    store().create_po(number);
    po[0].pnum = number;
    if (!take_ship_to(index == 0)) {
        store().abandon_generation();
        return false;
    }
    if (!plan.lines[index].empty()) unit[0] = plan.lines[index].back();
    store().write_po(po[0], vends[0], shipad[0], plan.lines[index]);
    textcolor(15);
    textbackground(0);
    return true;
}

}  // namespace

int gen_purch() {
    header("GENERATE PURCHASE ORDERS");
    esc_footer("                            ESC", "  Exit PO Generation                             ");
    if (!po[0].originate[0]) {
        user_message("You Must First Enter Posting Data");
        return 0;
    }
    // On a database shared by several clerks: one generation at a time, from the items and
    // the counter as stored now; given back on every way out that does not commit.
    if (!store().prepare_generation()) {
        user_message("Another Clerk Is Generating POs - Try Again Later");
        return 0;
    }
    struct generation_end {
        ~generation_end() { store().end_generation(); }
    } ending;
    if (entered_items == 0) {
        user_message("You Must First Enter Items To Order");
        return 0;
    }
    if (!usable_counter(current_po)) {
        user_message(numbers_refused(0));
        return 0;
    }
    draw_progress_screen();
    textcolor(15);
    textbackground(0);
    gotoxy(49, 4);
    cprintf("%.0f", current_po);

    const po_plan plan = plan_purchase_orders();
    // Numbers that are not whole, past the counter's range or already listed would put two
    // POs in one file or overwrite a stored one.
    if (const char* refusal = numbers_refused(plan.vendors.size())) {
        user_message(refusal);
        return 0;
    }
    textcolor(15);
    textbackground(0);
    gotoxy(47, 6);
    cprintf("%d Vendors Found", static_cast<int>(plan.vendors.size()));
    gotoxy(49, 8);
    cprintf("%3d", plan.item_matches);

    std::vector<float> numbers;
    for (size_t i = 0; i < plan.vendors.size(); ++i) numbers.push_back(current_po + static_cast<float>(i));
    // Noted before the first file, so that a generation cut short leaves no file behind.
    store().begin_generation(plan.vendors, numbers);
    for (size_t i = 0; i < numbers.size(); ++i)
        if (!write_po(plan, i, numbers[i])) return 0;
    const float next = current_po + static_cast<float>(numbers.size());
    store().commit_generation(numbers, next);
    current_po = next;
    entered_items = 0;
    user_message("All Purchase Orders Have been Generated");
    return 0;
}

}  // namespace qv
