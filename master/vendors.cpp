// Vendor maintenance: VENDOR.DAT on the shared address form, with telephone and facsimile
// numbers, and no delete while a product names the vendor as its supplier.
#include "master/vendors.h"

#include <cstddef>

#include "master/address_form.h"
#include "shell/console/console.h"
#include "shell/maintenance.h"
#include "shell/screen.h"
#include "store/globals.h"
#include "store/lookup.h"

namespace qv {

namespace {

// The type is written `struct vendor` throughout because the function vendor() hides the plain
// name in this namespace.
static_assert(offsetof(struct vendor, name) == 0, "the form keeps the name first");

const field_spec name_field = rule_field(rules::name, 6, {{15, 25}}, ff_no_prev | ff_lookup_full);

// The runs of the two numbers fit the masks drawn by vendor(): with "(" in column 20, ")" in 24
// and "-" in 29, the digits go to 21-23, 26-28 and 30-33. Moving a label means moving its runs
// too.
const form_member vendor_members[] = {
    {rule_field(rules::street, 7, {{18, 29}}, ff_none), offsetof(struct vendor, street)},
    {rule_field(rules::city, 8, {{8, 19}}, ff_none), offsetof(struct vendor, city)},
    {rule_field(rules::state, 8, {{48, 2}}, ff_none), offsetof(struct vendor, state)},
    {rule_field(rules::zip, 8, {{67, 5}, {73, 4}}, ff_none), offsetof(struct vendor, zip)},
    {rule_field(rules::phone, 10, {{21, 3}, {26, 3}, {30, 4}}, ff_none), offsetof(struct vendor, phone)},
    {rule_field(rules::fax, 11, {{21, 3}, {26, 3}, {30, 4}}, ff_none), offsetof(struct vendor, fax)},
};

// True refuses the delete, after both messages; false lets it go on without a word. check_vend
// gets no argument, so the vendor it tests has to be in the shared records before the form calls
// this.
bool vendor_has_products() {
    if (!check_vend()) return false;
    user_message("This Vendor Contains Products");
    user_message("Delete Products For This Vendor First");
    return true;
}

// `count` is the name plus the six entries of vendor_members. The form works on vends[0] and uses
// vends[1] as scratch; PO generation also puts its current vendor in vends[0], so nothing may
// expect that record to survive a visit to another screen.
const address_form vendor_form = {
    .count = 7,
    .name = name_field,
    .members = vendor_members,
    .work = reinterpret_cast<char*>(&vends[0]),
    .scratch = reinterpret_cast<char*>(&vends[1]),
    .size = sizeof(struct vendor),
    .set = record_set::vendors,
    .selector = 2,
    .place = "Vendor",
    .name_key = vendor_input_vend,
    .look = vend_look,
    .refuse_delete = vendor_has_products,
    .prompt_column = 25,
    .prompt = "  Delete Vendor?   (Y) or (N)  ",
    .deleting_column = 29,
    .deleting = "   DELETING Vendor   ",
    .added = "Vendor Added",
    .not_added = "Vendor NOT Added",
    .changed = "Vendor Changed",
    .not_changed = "Vendor NOT Changed",
    .deleted = "Vendor Deleted",
    .not_deleted = "Vendor NOT Deleted",
};

}  // namespace

void vend_clear() { form_clear(vendor_form); }
void display_vend() { form_display(vendor_form); }
void add_vend() { form_add(vendor_form); }
void delete_vend() { form_delete(vendor_form); }
void edit_vend() { form_edit(vendor_form); }
void view_vend() { form_view(vendor_form); }

// Labels and masks are drawn once, before run_modes takes over. The punctuation of the zip and the
// two numbers lies between the input runs, so typing does not overwrite it. The lookup hint starts
// in column 42, clear of the name field, which ends in column 39.
void vendor() {
    clrscr();
    header("VENDOR MAINTENANCE");
    textcolor(14);
    gotoxy(1, 2);
    cprintf("MODE :");
    gotoxy(11, 2);
    cprintf("A = Add, D = Delete, E = Edit, V = View");
    look_window(12);
    gotoxy(42, 6);
    cprintf("Press ~ For Vendor Lookup");
    textcolor(2);
    gotoxy(1, 6);
    cprintf("Vendor Name :");
    gotoxy(1, 7);
    cprintf("Street Address :");
    gotoxy(1, 8);
    cprintf("City :");
    gotoxy(40, 8);
    cprintf("State :");
    gotoxy(56, 8);
    cprintf("Zip Code :      -");
    gotoxy(1, 10);
    cprintf("Telephone Number : (   )    -");
    gotoxy(1, 11);
    cprintf("Facsimile Number : (   )    -");
    input_block(8, 2, 1);
    vend_clear();
    footer_line();
    run_modes(add_vend, delete_vend, edit_vend, view_vend);
}

int vendor_input_vend(int x, char i_mode, int length, int ystart) {
    return form_name_key(vendor_form, x, i_mode, length, ystart);
}

int vend_look(int length, int y) {
    // The columns have 26, 27 and 27 cells up to column 80, so a full name of 25 characters fits
    // in each with a blank to spare.
    static const int columns[3] = {1, 27, 54};
    // Reads through the scratch record, leaving the vendor in vends[0] alone.
    list_names(vends[1], vends[1].name, length, y, columns);
    return 0;
}

}  // namespace qv
