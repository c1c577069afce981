#pragma once
// The field-entry convention, written once: a field is described by a field_spec and
// entered one key at a time by field_key(), or as a whole by take_field().
//
// Rules (shared by every entry screen): the index starts at 0 each time the field is
// entered and typing replaces the content from its first cell; a character of the field's
// class is upper-cased (97 and above less 32), stored at the index, echoed white on blue;
// BACKSPACE steps back and blanks the cell (the stored byte stays until overwritten);
// TAB/ENTER complete the field when it holds at least one character, or for fixed-length
// fields only at their lengths (the NUL is stored at the index); SHIFT+TAB (the 15 after 0)
// stores the NUL and goes back; ESC abandons. At full length only BACKSPACE, TAB, ENTER,
// ESC and SHIFT+TAB are taken, any other key is ignored without a redraw. After every key
// not so ignored the cells from the index to the end of the field are blanked.
#include "store/field_rules.h"

namespace qv {

enum field_event {
    fe_ignored,  // dropped without any redraw
    fe_changed,  // a character stored or erased, or a key that does nothing here
    fe_next,     // TAB or ENTER completed the field (NUL stored at the index)
    fe_prev,     // SHIFT+TAB (NUL stored at the index)
    fe_escape,   // ESC
    fe_lookup,   // ~ : the caller opens its look-up list, then restarts at index 0
};

struct cell_run {
    int column;
    int length;
};

// Character classes: bool(key, text typed so far, index).
using char_class = bool (*)(int key, const char* text, int index);
bool cls_letters(int key, const char* text, int index);        // A-Z a-z
bool cls_text(int key, const char* text, int index);           // 32-57, A-Z, a-z
bool cls_digits(int key, const char* text, int index);         // 0-9
bool cls_letters_blank(int key, const char* text, int index);  // A-Z a-z and blank
bool cls_description(int key, const char* text, int index);    // letters, blank; digits first two
bool cls_price(int key, const char* text, int index);          // digits and one decimal point

// The key test of a stored member's character kind.
constexpr char_class class_of(char_kind kind) {
    switch (kind) {
    case char_kind::letters: return cls_letters;
    case char_kind::text: return cls_text;
    case char_kind::digits: return cls_digits;
    case char_kind::letters_blank: return cls_letters_blank;
    case char_kind::description: return cls_description;
    case char_kind::price: return cls_price;
    }
    return cls_text;
}

enum field_flags : unsigned {
    ff_none = 0,
    ff_no_tab = 1u << 0,       // only ENTER completes the field
    ff_no_prev = 1u << 1,      // SHIFT+TAB does nothing (first field of a screen)
    ff_lookup = 1u << 2,       // ~ opens the look-up list while the field is not full
    ff_lookup_full = 1u << 3,  // ... and also when it is full
    ff_empty_exit = 1u << 4,   // edit modes: TAB/ENTER/SHIFT+TAB at index 0 keep the value
    ff_quiet = 1u << 5,        // a key outside the class is ignored without a redraw
    ff_no_upper = 1u << 6,     // keep lower case as typed
};

struct field_spec {
    int row;
    cell_run runs[3];  // the field's cells from index 0; runs of length 0 are unused
    int max;           // most characters the field holds
    char_class accepts;
    int exact[2];  // lengths at which TAB/ENTER complete it; {0, 0}: any length above 0
    unsigned flags;
};

// The field of a stored member at `row` in the cells `runs`: its length, class, completing
// lengths and upper-casing taken from the member's rule.
constexpr field_spec rule_field(const field_rule& rule, int row, const cell_run (&runs)[3], unsigned flags) {
    return {row,
            {runs[0], runs[1], runs[2]},
            rule.max,
            class_of(rule.kind),
            {rule.exact[0], rule.exact[1]},
            flags | (rule.upper ? 0u : unsigned(ff_no_upper))};
}

// Screen column of the cell for `index` (the cell after the last for index == max).
int field_column(const field_spec& f, int index);
// Cursor to the cell of `index`.
void field_cursor(const field_spec& f, int index);
// Blank (white on blue) the cells from `index` to the end of the field.
void blank_rest(const field_spec& f, int index);
// The whole field as an empty block.
void clear_field(const field_spec& f);
// Show `text` in the field's cells (white on blue), one character per cell, from index 0.
void show_field(const field_spec& f, const char* text);

// One key of the field: cursor to the index, read a key, apply the rules above, blank the
// rest of the field unless the key was ignored. `index` is updated; for fe_next and fe_prev
// the NUL is stored at the index, except for ff_empty_exit at index 0 (the value is kept and
// the cells are left as they are).
field_event field_key(const field_spec& f, char* text, int& index);

// Entry of the whole field from index 0 until it is left: returns fe_next, fe_prev,
// fe_escape or fe_lookup. With ff_empty_exit, leaving at index 0 restores the text the
// field held when it became current and shows it again (typing then erasing everything
// keeps the old value). `index_out` receives the final index.
field_event take_field(const field_spec& f, char* text, int* index_out = nullptr);

// Drop trailing blanks from a text, never before its first character.
void trim_trailing_blanks(char* text);

}  // namespace qv
