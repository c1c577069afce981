// Ship-to maintenance: SHIPADDR.DAT on the shared address form, with a line of special
// shipping instructions. A location can always be deleted: POs keep their own copy.
#include "master/ship_to.h"

#include <cstddef>

#include "master/address_form.h"
#include "shell/console/console.h"
#include "shell/maintenance.h"
#include "shell/screen.h"
#include "store/globals.h"

namespace qv {

namespace {

// The form gets each record as a plain char pointer, and ship_members holds no offset for the
// name, so the name has to be at byte 0.
static_assert(offsetof(ship_to, sname) == 0, "the form keeps the name first");

const field_spec name_field = rule_field(rules::name, 6, {{28, 25}}, ff_no_prev | ff_lookup_full);

// Ties each screen field to the byte offset of its member in ship_to. The zip is one member typed
// in two runs, columns 67-71 and 73-76, which step over the dash that ship_address prints in
// column 72.
const form_member ship_members[] = {
    {rule_field(rules::street, 7, {{18, 29}}, ff_none), offsetof(ship_to, sstreet)},
    {rule_field(rules::city, 8, {{8, 19}}, ff_none), offsetof(ship_to, scity)},
    {rule_field(rules::state, 8, {{48, 2}}, ff_none), offsetof(ship_to, sstate)},
    {rule_field(rules::zip, 8, {{67, 5}, {73, 4}}, ff_none), offsetof(ship_to, szip)},
    {rule_field(rules::special, 11, {{6, 70}}, ff_none), offsetof(ship_to, special)},
};

// `count` is the name plus the five entries of ship_members, so a new member changes both.
// shipad[0] holds the location being worked on and shipad[1] is scratch; PO generation uses the
// same two records.
const address_form ship_form = {
    .count = 6,
    .name = name_field,
    .members = ship_members,
    .work = reinterpret_cast<char*>(&shipad[0]),
    .scratch = reinterpret_cast<char*>(&shipad[1]),
    .size = sizeof(ship_to),
    .set = record_set::ship_to,
    .selector = 3,
    .place = "Ship-To Address",
    .name_key = ship_to_input,
    .look = ship_look,
    .refuse_delete = nullptr,
    .prompt_column = 20,
    .prompt = "  Delete Ship-To Address?   (Y) or (N)  ",
    .deleting_column = 21,
    .deleting = "   DELETING Ship-To Address  ",
    .added = "Ship-To Address Added",
    .not_added = "Ship-To Address NOT Added",
    .changed = "Ship-To Address Changed",
    .not_changed = "Ship-To Address NOT Changed",
    .deleted = "Ship-To Address Deleted",
    .not_deleted = "Ship-To Address NOT Deleted",
};

}  // namespace

// run_modes takes handlers without arguments, so these bind ship_form to the shared operations.
void ship_clear() { form_clear(ship_form); }
void display_ship() { form_display(ship_form); }
void add_ship() { form_add(ship_form); }
void delete_ship() { form_delete(ship_form); }
void edit_ship() { form_edit(ship_form); }
void view_ship() { form_view(ship_form); }

void ship_address() {
    clrscr();
    header("SHIP-TO ADDRESSES");
    textcolor(14);
    gotoxy(1, 2);
    cprintf("MODE :");
    gotoxy(11, 2);
    cprintf("A = Add, D = Delete, E = Edit, V = View");
    gotoxy(55, 6);
    cprintf("Press ~ For Listing");
    look_window(12);
    textcolor(2);
    gotoxy(1, 6);
    cprintf("Name Of SHIP-TO Location :");
    gotoxy(1, 7);
    cprintf("Street Address :");
    gotoxy(1, 8);
    cprintf("City :");
    gotoxy(40, 8);
    cprintf("State :");
    gotoxy(56, 8);
    cprintf("Zip Code :      -");
    gotoxy(1, 10);
    cprintf("Special Shipping Instructions :");
    input_block(8, 2, 1);
    ship_clear();
    footer_line();
    run_modes(add_ship, delete_ship, edit_ship, view_ship);
}

// ship_form names this function as its name_key; it only adds the form and leaves the key handling
// to form_name_key.
int ship_to_input(int x, char i_mode, int length, int ystart) {
    return form_name_key(ship_form, x, i_mode, length, ystart);
}

// Names in the third column are cut at the right edge rather than wrapped onto the next row.
int ship_look(int length, int y) {
    // A name can have 25 characters. The first two columns have 29 and 30 cells, but the third has
    // only 21 up to column 80.
    static const int columns[3] = {1, 30, 60};
    // Listing through shipad[1] keeps the location in shipad[0] out of the scan.
    list_names(shipad[1], shipad[1].sname, length, y, columns);
    return 0;
}

}  // namespace qv
