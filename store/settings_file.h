#pragma once
// The effective settings: for each key of settings_keys.h the value that wins, and where it
// came from. The command line wins over the environment, which wins over the user's file
// ($XDG_CONFIG_HOME/quorvane/config, default ~/.config/quorvane/config), which wins over the
// system's (/etc/quorvane/config). The files are TOML: the keys at the top, the company's
// under [company].
//
// Another part of the program reads a key with setting("database"); a command that takes
// the key as an option puts it first with set_from_command_line("database", value, error).
#include <string>
#include <string_view>
#include <vector>

#include "store/settings_keys.h"

namespace qv {

enum class setting_origin { unset, system_file, user_file, environment, command_line };

struct setting_source {
    std::string value;
    setting_origin origin = setting_origin::unset;
    std::string where;  // "FILE:LINE", the variable's name, or "--name"
};

std::string user_settings_path();
extern const char system_settings_path[];

// Reads the two files and the environment, under anything already set from the command
// line. False with `error` "FILE:LINE: ..." (or "QUORVANE_X: ...") on an unknown key or a
// bad value; the values read so far stay.
bool load_settings(std::string& error);
bool load_settings_from(const std::string& system_file, const std::string& user_file, std::string& error);
// Clears every value (tests).
void clear_settings();

// A value given on the command line (checked as the files' are).
bool set_from_command_line(std::string_view key, std::string value, std::string& error);

// The effective value of `key`, "" when unset (a flag: "true" or "false").
const std::string& setting(std::string_view key);
const setting_source& setting_from(const setting_key& key);
// The lines of a `lines` key.
std::vector<std::string> setting_lines(std::string_view key);

// Puts the effective values of the program's options into app_settings.
void apply_settings();

// Takes the settings of one file's text as load_settings() does (or, without `store`, only
// checks them); false with `error` "FILE:LINE: ...".
bool read_settings_text(const std::string& text, const std::string& file, setting_origin origin, std::string& error,
                        bool store = true);

// The value as it is written in a settings file: "text" with TOML's escapes, a number, true
// or false, or a list of texts; masked when `shown` and the key holds a secret.
std::string settings_file_value(const setting_key& key, const std::string& value, bool shown = false);

// Sets `key` to `value` in the user's file, keeping the rest of it (comments included): the
// file is written beside itself and renamed into place, and made when missing (mode 0600,
// for a password). False with `error` when the value is refused or the file could not be
// written; the file is then unchanged.
bool write_user_setting(const setting_key& key, std::string value, std::string& error);
bool write_setting_file(const std::string& path, const setting_key& key, std::string value, std::string& error);

}  // namespace qv
