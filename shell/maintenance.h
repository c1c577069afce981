#pragma once
// The skeleton every maintenance screen shares: the mode line, the delete question and the
// end of an add or edit pass.
#include <type_traits>

#include "shell/screen.h"
#include "store/storage.h"

namespace qv {

// The mode line of a maintenance screen: until ESC, run the mode chosen.
void run_modes(void (*add)(), void (*remove)(), void (*edit)(), void (*view)());

// The delete question of a screen, on row 15.
struct delete_prompt {
    int column;
    const char* text;         // "... (Y) or (N)"
    int blank_column;         // the cells blanked after the answer
    int blank_count;
    int deleting_column;
    const char* deleting;     // shown while the record goes; null: nothing shown
    const char* deleted;
    const char* not_deleted;
};

// Asks the question; on Y shows the DELETING text. True for Y.
bool ask_delete(const delete_prompt& p);

// Asks, and on Y runs `remove`; then says which it was. True when the record was deleted.
// A `remove` that answers not_found (another clerk removed it first) runs `gone` instead.
template <class Remove, class Gone = void (*)()>
bool confirm_delete(const delete_prompt& p, Remove remove, Gone gone = nullptr) {
    const bool yes = ask_delete(p);
    if (yes) {
        if constexpr (std::is_same_v<decltype(remove()), outcome>) {
            if (remove() != outcome::done) {
                if constexpr (std::is_same_v<Gone, void (*)()>) {
                    if (!gone) return user_message(p.not_deleted), false;
                }
                gone();
                return false;
            }
        } else {
            remove();
        }
    }
    user_message(yes ? p.deleted : p.not_deleted);
    return yes;
}

// The end of an add or edit pass: when `store`, writes the record and says `done`,
// otherwise says `abandoned`. A write that answers an outcome other than done (another
// clerk stored the key first, or removed the record) runs `refused` instead of saying done.
template <class Write, class Refused = void (*)()>
void finish_pass(bool store, Write write, const char* done, const char* abandoned, Refused refused = nullptr) {
    if (store) {
        if constexpr (std::is_same_v<decltype(write()), outcome>) {
            if (write() != outcome::done) {
                if constexpr (std::is_same_v<Refused, void (*)()>) {
                    if (!refused) return user_message(abandoned);
                }
                return refused();
            }
        } else {
            write();
        }
    }
    user_message(store ? done : abandoned);
}

}  // namespace qv
