#pragma once
// The address form the vendor and ship-to screens share: a key name field followed by
// address fields, each screen described by an address_form, and the four modes written
// once over that description. Records keep their name as the first member.
#include <cstddef>
#include <cstdio>

#include "shell/console/console.h"
#include "shell/field.h"
#include "shell/look_list.h"
#include "store/storage.h"

namespace qv {

// One entry field after the name: where it is, its rules in Add, and its member.
struct form_member {
    field_spec spec;
    size_t offset;  // of the member in the record
};

struct address_form {
    int count;                   // entry fields, the name included: `field` starts here
    field_spec name;             // the key field; the name is the record's first member
    const form_member* members;  // the other fields in order of entry (count - 1 of them)
    char* work;                  // element [0]
    char* scratch;               // element [1]
    size_t size;                 // bytes of one record
    record_set set;
    int selector;       // validate_exist
    const char* place;  // the entity in "%s Already Exists" / "%s Does NOT Exist"
    int (*name_key)(int x, char i_mode, int length, int ystart);  // the screen's one-key name step
    int (*look)(int length, int y);                               // the screen's look-up list
    bool (*refuse_delete)();  // shows why the record must stay; null: always deletable
    int prompt_column;        // row 15
    const char* prompt;       // the delete question, blanked with as many spaces
    int deleting_column;
    const char* deleting;
    const char* added;
    const char* not_added;
    const char* changed;
    const char* not_changed;
    const char* deleted;
    const char* not_deleted;
};

// One key of the name field: ~ lists (look, then index 0), ENTER/TAB trims and checks the name.
int form_name_key(const address_form& f, int x, char i_mode, int length, int ystart);

void form_clear(const address_form& f);    // every entry field as an empty block
void form_display(const address_form& f);  // the members after the name, from element [0]

void form_add(const address_form& f);
void form_delete(const address_form& f);
void form_edit(const address_form& f);
void form_view(const address_form& f);

// Writes a name at the look-up cursor, cut at the right edge of the screen.
void look_name(const look_pager& p, const char* name);

// The look-up list of the names (first members) of a file, in three columns.
template <class R>
void list_names(R& scratch, const char* name, int length, int y, const int (&columns)[3]) {
    look_pager p = look_start(length, y, columns, 3);
    scan_records(scratch, [&] {
        look_name(p, name);
        return !look_advance(p);
    });
    textcolor(15);
}

}  // namespace qv
