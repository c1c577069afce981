#pragma once
// The skeleton every maintenance screen shares: the mode line, the delete question and the
// end of an add or edit pass.
#include <type_traits>

#include "shell/screen.h"

namespace qv {

// The mode line of a maintenance screen: until ESC, run the mode chosen.
void run_modes(void (*add)(), void (*remove)(), void (*edit)(), void (*view)());

// The delete question of a screen, on row 15.
struct delete_prompt {
    int column;
    const char* text;  // "... (Y) or (N)"
    int blank_column;  // the cells blanked after the answer
    int blank_count;
    int deleting_column;
    const char* deleting;  // shown while the record goes; null: nothing shown
    const char* deleted;
    const char* not_deleted;
};

// Asks the question; on Y shows the DELETING text. True for Y.
bool ask_delete(const delete_prompt& p);

// Runs a change; true unless it answers false (it then has said why: a record another clerk
// added or removed meanwhile).
template <class Change>
bool run_change(Change change) {
    if constexpr (std::is_same_v<decltype(change()), bool>) {
        return change();
    } else {
        change();
        return true;
    }
}

// Asks, and on Y runs `remove`; then says which it was. True when the record was deleted.
template <class Remove>
bool confirm_delete(const delete_prompt& p, Remove remove) {
    const bool yes = ask_delete(p) && run_change(remove);
    user_message(yes ? p.deleted : p.not_deleted);
    return yes;
}

// The end of an add or edit pass: when `store`, writes the record and says `done`,
// otherwise says `abandoned`.
template <class Write>
void finish_pass(bool store, Write write, const char* done, const char* abandoned) {
    const bool written = store && run_change(write);
    user_message(written ? done : abandoned);
}

}  // namespace qv
