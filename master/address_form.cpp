#include "master/address_form.h"

#include <cstring>

#include "shell/maintenance.h"
#include "shell/messages.h"
#include "shell/screen.h"
#include "store/globals.h"
#include "store/lookup.h"

namespace qv {

namespace {

// The owner screens list names in the 8 window rows from row 13.
constexpr int look_rows = 8;
constexpr int look_top = 13;

char* member_text(const address_form& f, int i) { return f.work + f.members[i].offset; }

// The record just read into element [1] has the name of element [0]. Records read by the
// protocols are raw bytes, so the comparison stays within the name's width.
// The records with the name of element [0] (the name is a record's first member).
record_key same_name(const address_form& f) { return record_key{0, static_cast<uint16_t>(f.name.max + 1), f.work, 0}; }

// True when a change was made; otherwise says why not (another clerk was first).
bool changed(const address_form& f, outcome result) {
    if (result == outcome::exists) already_exist(f.place);
    if (result == outcome::not_found) not_exist(f.place);
    return result == outcome::done;
}

void clear_block(const field_spec& spec) {
    for (const cell_run& run : spec.runs)
        if (run.length > 0) input_block(run.column, spec.row, run.length);
}

// A completed name: trailing blanks dropped, then the mode's existence rule.
void check_name(const address_form& f, char i_mode, int& x) {
    trim_trailing_blanks(f.work);
    const bool found = validate_exist(f.selector) == 1;
    const bool adding = i_mode == 'A';
    if (found != adding) {
        field = f.count - 1;
        return;
    }
    if (found)
        already_exist(f.place);
    else
        not_exist(f.place);
    f.work[0] = '\0';
    x = 0;
    blank_rest(f.name, 0);
}

// The name field from its first position until it is completed, refused or abandoned.
void take_name(const address_form& f, char i_mode) {
    int x = 0;
    while (x <= f.name.max && field == f.count) x = f.name_key(x, i_mode, look_rows, look_top);
}

// One pass over the fields after the name, each taken while `field` names it, so that a
// SHIFT+TAB skips the rest of the pass. In Edit a field left at once keeps its value, and
// SHIFT+TAB in the first of them starts over at the name with every field blank.
void take_members(const address_form& f, bool edit) {
    for (int i = 0; i < f.count - 1; ++i) {
        const int k = f.count - 1 - i;
        if (field != k) continue;
        field_spec spec = f.members[i].spec;
        if (edit) spec.flags |= ff_empty_exit;
        switch (take_field(spec, member_text(f, i))) {
        case fe_next: field = k - 1; break;
        case fe_escape: field = -1; break;
        case fe_prev:
            if (edit && i == 0) {
                form_clear(f);
                field = f.count;
            } else {
                field = k + 1;
            }
            break;
        default: break;
        }
    }
}

// The end of an Add or Edit pass: at 0 the record is written, at -1 it is abandoned.
template <class Write>
void end_pass(const address_form& f, Write write, const char* done, const char* abandoned) {
    if (field != 0 && field != -1) return;
    finish_pass(field == 0, write, done, abandoned);
    textbackground(1);
    form_clear(f);
    if (field == 0) field = f.count;
}

void confirm_form_delete(const address_form& f) {
    const delete_prompt p = {f.prompt_column,   f.prompt,   f.prompt_column, static_cast<int>(std::strlen(f.prompt)),
                             f.deleting_column, f.deleting, f.deleted,       f.not_deleted};
    confirm_delete(p, [&f] { return changed(f, store().remove(f.set, same_name(f), f.scratch)); });
}

}  // namespace

int form_name_key(const address_form& f, int x, char i_mode, int length, int ystart) {
    textbackground(1);
    switch (field_key(f.name, f.work, x)) {
    case fe_lookup: f.look(length, ystart); return 0;
    case fe_escape: field = -1; break;
    case fe_next: check_name(f, i_mode, x); break;
    default: break;
    }
    return x;
}

void form_clear(const address_form& f) {
    clear_block(f.name);
    for (int i = 0; i < f.count - 1; ++i) clear_block(f.members[i].spec);
}

void form_display(const address_form& f) {
    for (int i = 0; i < f.count - 1; ++i) show_field(f.members[i].spec, member_text(f, i));
}

void form_add(const address_form& f) {
    field = f.count;
    while (field > 0) {
        textbackground(1);
        take_name(f, 'A');
        take_members(f, false);
        end_pass(
            f, [&f] { return changed(f, store().add(f.set, same_name(f), f.work)); }, f.added, f.not_added);
    }
}

void form_delete(const address_form& f) {
    field = f.count;
    while (field > 0) {
        textbackground(1);
        form_clear(f);
        take_name(f, 'D');
        if (field != f.count - 1) return;
        form_display(f);
        if (!f.refuse_delete || !f.refuse_delete()) confirm_form_delete(f);
        field = f.count;
    }
}

void form_edit(const address_form& f) {
    field = f.count;
    while (field > 0) {
        textbackground(1);
        take_name(f, 'E');
        if (field >= 1 && field < f.count) form_display(f);
        take_members(f, true);
        end_pass(
            f, [&f] { return changed(f, store().rewrite(f.set, same_name(f), f.work, f.scratch)); }, f.changed,
            f.not_changed);
    }
}

void form_view(const address_form& f) {
    field = f.count;
    while (field > 0) {
        textbackground(1);
        textcolor(15);
        take_name(f, 'V');
        if (field != f.count - 1) continue;
        form_display(f);
        textbackground(0);
        presskey();
        form_clear(f);
        field = f.count;
    }
}

void look_name(const look_pager& p, const char* name) {
    look_cursor(p);
    cprintf("%.*s", 81 - look_column(p), name);
}

}  // namespace qv
