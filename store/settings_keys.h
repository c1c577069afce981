#pragma once
// The settings a user can make once: a key for every long option and the company block, each
// read from the settings files, the environment (QUORVANE_KEY) and the command line, in that
// rising order, and checked the same way wherever it comes from.
#include <string>
#include <string_view>

#include "store/settings.h"

namespace qv {

enum class setting_kind {
    text,    // any text
    path,    // a file or directory; a leading ~/ is the home directory
    count,   // a whole number 0 to 9999
    choice,  // one of `choices`, any case, kept in lower case
    lines,   // several lines of text (a TOML array of texts)
    flag,    // true or false
};

struct setting_key {
    const char* name;  // as the long option and the file spell it: "lpt1", "company.name"
    setting_kind kind;
    const char* what;                                      // for messages: "invalid paper size 'a5' (a4 or letter)"
    const char* choices;                                   // a choice's words, "a4|letter"
    void (*apply)(settings& s, const std::string& value);  // into app_settings; null: read with setting()
    bool secret;                                           // a password inside is masked when shown
};

// Every key, ending with a null name.
extern const setting_key setting_keys[];
const setting_key* find_setting_key(std::string_view name);

// The environment variable of a key: QUORVANE_ and the name in capitals, '-' and '.' as '_'.
std::string setting_variable(const setting_key& key);

// Checks `value` for `key` and puts it in the stored form (a choice in lower case, a path with
// ~/ expanded, lines joined by '\n'); false with `error` ("invalid paper size 'a5' (a4 or
// letter)") when it is not one.
bool check_setting(const setting_key& key, std::string& value, std::string& error);

// The value as shown: a database password replaced by "****".
std::string shown_setting(const setting_key& key, const std::string& value);

}  // namespace qv
