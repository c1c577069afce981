/*
 * Runs single-field entry on the text screen: take_field loops over field_key, which reads one
 * key, edits the caller's buffer and index, and redraws through field_cursor and blank_rest. Cells
 * are reached through field_column, so a field split over several runs behaves as one line of
 * text. The cls_ functions pass their test on to char_allowed, each with its own kind. The
 * caller's buffer needs room for f.max characters and the NUL.
 */
#include "shell/field.h"

#include <cstring>

#include "shell/console/console.h"
#include "shell/console/keys.h"

namespace qv {

bool cls_letters(int key, const char* text, int index) { return char_allowed(char_kind::letters, key, text, index); }
bool cls_text(int key, const char* text, int index) { return char_allowed(char_kind::text, key, text, index); }
bool cls_digits(int key, const char* text, int index) { return char_allowed(char_kind::digits, key, text, index); }
bool cls_letters_blank(int key, const char* text, int index) {
    return char_allowed(char_kind::letters_blank, key, text, index);
}
bool cls_description(int key, const char* text, int index) {
    return char_allowed(char_kind::description, key, text, index);
}
bool cls_price(int key, const char* text, int index) { return char_allowed(char_kind::price, key, text, index); }

// Takes each run's length off the index until it falls inside a run. With runs {10, 3} and {20,
// 4}, index 4 becomes 1 in the second run and gives column 21; index 7 gives 24, just past the
// end.
int field_column(const field_spec& f, int index) {
    int last = f.runs[0].column;
    for (const cell_run& run : f.runs) {
        if (run.length == 0) break;
        if (index < run.length) return run.column + index;
        index -= run.length;
        last = run.column + run.length;
    }
    return last + index;
}

void field_cursor(const field_spec& f, int index) { gotoxy(field_column(f, index), f.row); }

void blank_rest(const field_spec& f, int index) {
    textcolor(15);
    textbackground(1);
    int start = 0;
    for (const cell_run& run : f.runs) {
        if (run.length == 0) break;
        // start is the field index at which this run begins. For index 4 and runs of 3 and 4
        // cells, from is 4 in the first run, which is skipped, and 1 in the second, where 3 cells
        // are blanked.
        int from = index > start ? index - start : 0;
        if (from < run.length) {
            gotoxy(run.column + from, f.row);
            for (int i = from; i < run.length; ++i) cprintf(" ");
        }
        start += run.length;
    }
}

void clear_field(const field_spec& f) { blank_rest(f, 0); }

void show_field(const field_spec& f, const char* text) {
    textcolor(15);
    textbackground(1);
    int i = 0;
    for (; i < f.max && text[i]; ++i) {
        field_cursor(f, i);
        cprintf("%c", text[i]);
    }
    // Clears what a longer earlier value may have left behind the new text.
    blank_rest(f, i);
}

static bool completes(const field_spec& f, int index) {
    if (f.exact[0] == 0 && f.exact[1] == 0) return index > 0;
    // With exact {8, 0} both 8 and 0 complete the field, so a single zero in the pair admits an
    // empty entry.
    return index == f.exact[0] || index == f.exact[1];
}

field_event field_key(const field_spec& f, char* text, int& index) {
    textcolor(15);
    textbackground(1);
    field_cursor(f, index);
    const int key = getch();
    const bool full = index >= f.max;
    const bool prev_taken = key == k_shift_tab && !(f.flags & ff_no_prev);
    const bool keep_value = index == 0 && (f.flags & ff_empty_exit);
    if (full) {
        bool taken = key == k_backspace || key == k_tab || key == k_enter || key == k_esc || prev_taken ||
                     (key == k_tilde && (f.flags & ff_lookup_full));
        if (!taken) return fe_ignored;
    }
    field_event event = fe_changed;
    if (key == k_esc) {
        event = fe_escape;
    } else if (prev_taken) {
        if (keep_value) return fe_prev;
        text[index] = 0;
        event = fe_prev;
    } else if (key == k_backspace) {
        if (index > 0) {
            --index;
            field_cursor(f, index);
            cprintf(" \b");
        }
    } else if (key == k_enter || (key == k_tab && !(f.flags & ff_no_tab))) {
        if (keep_value) return fe_next;
        // At any other length the event stays fe_changed, so take_field goes on reading.
        if (completes(f, index)) {
            text[index] = 0;
            event = fe_next;
        }
    } else if (key == k_tilde && (f.flags & (ff_lookup | ff_lookup_full))) {
        event = fe_lookup;
    } else if (!full && key > 0 && f.accepts(key, text, index)) {
        // The class has tested the key as typed; only then does 'a', 97, become 97 - 32 = 65, 'A'.
        const int c = key >= 97 && !(f.flags & ff_no_upper) ? key - 32 : key;
        text[index] = static_cast<char>(c);
        cprintf("%c", c);
        ++index;
    } else if (f.flags & ff_quiet) {
        return fe_ignored;
    }
    blank_rest(f, index);
    return event;
}

field_event take_field(const field_spec& f, char* text, int* index_out) {
    const bool keep = f.flags & ff_empty_exit;
    char saved[128];
    // Copies the NUL as well, so f.max may be at most 127 for the text to fit in saved.
    if (keep) std::memcpy(saved, text, static_cast<size_t>(f.max) + 1);
    bool touched = false;
    int index = 0;
    for (;;) {
        field_event event = field_key(f, text, index);
        if (event == fe_changed) touched = true;
        if (event == fe_changed || event == fe_ignored) continue;
        // field_key leaves the buffer alone on such an exit, but typing before the erasing has
        // already overwritten its first bytes.
        if (keep && index == 0 && touched && (event == fe_next || event == fe_prev)) {
            // Typed and then all erased: the value the field showed stays, on screen too.
            std::memcpy(text, saved, static_cast<size_t>(f.max) + 1);
            show_field(f, text);
        }
        if (index_out) *index_out = index;
        return event;
    }
}

// Works back from the end, so a text of blanks only becomes empty.
void trim_trailing_blanks(char* text) {
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ') text[--n] = 0;
}

}  // namespace qv
