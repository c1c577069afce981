#include "store/settings_keys.h"

#include <cctype>
#include <cstdlib>

namespace qv {

namespace {

using kind = setting_kind;

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string home_dir() {
    const char* home = std::getenv("HOME");
    return home && *home ? home : ".";
}

}  // namespace

// One row per key; a key of the program's long options has the option's name.
const setting_key setting_keys[] = {
    {"root", kind::path, "data directory", nullptr, [](settings& s, const std::string& v) { s.root = v; }, false},
    {"lpt1", kind::text, "printer target", nullptr, [](settings& s, const std::string& v) { s.lpt[1] = v; }, false},
    {"lpt2", kind::text, "printer target", nullptr, [](settings& s, const std::string& v) { s.lpt[2] = v; }, false},
    {"archiver", kind::path, "archiver", nullptr, [](settings& s, const std::string& v) { s.archiver = v; }, false},
    {"backup-to", kind::path, "back-up directory", nullptr, [](settings& s, const std::string& v) { s.backup_to = v; },
     false},
    {"backup-keep", kind::count, "number of back-ups to keep", nullptr,
     [](settings& s, const std::string& v) { s.backup_keep = std::atoi(v.c_str()); }, false},
    {"paper", kind::choice, "paper size", "a4|letter", [](settings& s, const std::string& v) { s.paper = v; }, false},
    {"pdf-layout", kind::choice, "PDF layout", "document|form",
     [](settings& s, const std::string& v) { s.pdf_layout = v; }, false},
    // An empty --database still chooses a database (libpq's PG* variables say which).
    {"database", kind::text, "database", nullptr,
     [](settings& s, const std::string& v) {
         s.database = v;
         s.use_database = s.use_database || !v.empty();
     },
     true},
    {"mail-from", kind::text, "sender address", nullptr, nullptr, false},
    {"sendmail", kind::text, "sendmail command", nullptr, nullptr, false},
    {"company.name", kind::text, "company name", nullptr, nullptr, false},
    {"company.address", kind::lines, "company address", nullptr, nullptr, false},
    {"company.telephone", kind::text, "telephone number", nullptr, nullptr, false},
    {"company.email", kind::text, "e-mail address", nullptr, nullptr, false},
    {"company.logo", kind::path, "logo", nullptr, nullptr, false},
    {"company.bill-to", kind::lines, "bill-to address", nullptr, nullptr, false},
    {"company.payment-terms", kind::text, "payment terms", nullptr, nullptr, false},
    {"company.note", kind::lines, "note", nullptr, nullptr, false},
    {"company.signature", kind::flag, "signature line setting", "true|false", nullptr, false},
    {nullptr, kind::text, nullptr, nullptr, nullptr, false},
};

const setting_key* find_setting_key(std::string_view name) {
    for (const setting_key* k = setting_keys; k->name; ++k)
        if (name == k->name) return k;
    return nullptr;
}

std::string setting_variable(const setting_key& key) {
    std::string v = "QUORVANE_";
    for (const char* p = key.name; *p; ++p)
        v += *p == '-' || *p == '.' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return v;
}

bool check_setting(const setting_key& key, std::string& value, std::string& error) {
    auto refuse = [&](const std::string& why) {
        error = std::string("invalid ") + key.what + " '" + value + "'" + why;
        return false;
    };
    switch (key.kind) {
    case kind::text:
    case kind::lines: return true;
    case kind::path:
        // Empty is the default, as an empty option always was.
        if (value == "~" || value.compare(0, 2, "~/") == 0) value = home_dir() + value.substr(1);
        return true;
    case kind::count:
        if (value.empty() || value.size() > 4 || value.find_first_not_of("0123456789") != std::string::npos)
            return refuse("");
        value = std::to_string(std::atoi(value.c_str()));
        return true;
    case kind::choice:
    case kind::flag: {
        std::string word = lower(value);
        if (key.kind == kind::flag) {
            if (word == "yes" || word == "on" || word == "1") word = "true";
            if (word == "no" || word == "off" || word == "0") word = "false";
        }
        const std::string choices = key.choices;
        for (size_t at = 0; at <= choices.size();) {
            size_t bar = choices.find('|', at);
            if (bar == std::string::npos) bar = choices.size();
            if (choices.compare(at, bar - at, word) == 0 && !word.empty()) {
                value = word;
                return true;
            }
            at = bar + 1;
        }
        std::string listed = choices;
        listed.replace(listed.find('|'), 1, " or ");
        return refuse(" (" + listed + ")");
    }
    }
    return true;
}

std::string shown_setting(const setting_key& key, const std::string& value) {
    if (!key.secret) return value;
    std::string shown = value;
    // postgresql://user:PASSWORD@host/db
    const size_t scheme = shown.find("://");
    if (scheme != std::string::npos) {
        const size_t at = shown.find('@', scheme + 3);
        const size_t colon = shown.find(':', scheme + 3);
        if (at != std::string::npos && colon != std::string::npos && colon < at)
            shown.replace(colon + 1, at - colon - 1, "****");
    }
    // host=... password=PASSWORD ...
    for (size_t p = shown.find("password="); p != std::string::npos; p = shown.find("password=", p + 1)) {
        const size_t from = p + 9;
        size_t end = shown.find_first_of(" &", from);
        if (end == std::string::npos) end = shown.size();
        shown.replace(from, end - from, "****");
    }
    return shown;
}

}  // namespace qv
