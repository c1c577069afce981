#include "store/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "store/record_io.h"
#include "store/toml.h"

namespace qv {

namespace {

// By the key's place in setting_keys.
std::vector<setting_source>& all_sources() {
    static std::vector<setting_source> sources = [] {
        size_t n = 0;
        while (setting_keys[n].name) ++n;
        return std::vector<setting_source>(n);
    }();
    return sources;
}

// The largest settings file read: anything bigger is not one.
constexpr std::streamsize max_file_size = 1 << 20;

size_t index_of(const setting_key& key) { return static_cast<size_t>(&key - setting_keys); }

// Stores a value unless one from a stronger place is already there.
void take(const setting_key& key, std::string value, setting_origin origin, std::string where) {
    setting_source& s = all_sources()[index_of(key)];
    if (s.origin > origin) return;
    s = {std::move(value), origin, std::move(where)};
}

std::string at_line(const std::string& file, const toml::source_region& where) {
    return file + ":" + std::to_string(where.begin.line);
}

// The node's value as text for `key`, or false with `why` saying what the key takes.
bool node_text(const setting_key& key, const toml::node& node, std::string& text, std::string& why) {
    if (auto s = node.value_exact<std::string>()) {
        text = *s;
        return true;
    }
    switch (key.kind) {
    case setting_kind::count:
        if (auto n = node.value_exact<int64_t>()) {
            text = std::to_string(*n);
            return true;
        }
        why = "a whole number";
        return false;
    case setting_kind::flag:
        if (auto b = node.value_exact<bool>()) {
            text = *b ? "true" : "false";
            return true;
        }
        why = "true or false";
        return false;
    case setting_kind::lines:
        if (const toml::array* a = node.as_array()) {
            text.clear();
            for (size_t i = 0; i < a->size(); ++i) {
                auto line = (*a)[i].value_exact<std::string>();
                if (!line) break;
                text += (i ? "\n" : "") + *line;
                if (i + 1 == a->size()) return true;
            }
            if (a->empty()) return true;
        }
        why = "a text in quotes, or a list of them: [\"...\", \"...\"]";
        return false;
    default: why = "a text in quotes"; return false;
    }
}

bool take_node(const std::string& name, const toml::node& node, const std::string& file, setting_origin origin,
               bool store, std::string& error) {
    const std::string where = at_line(file, node.source());
    const setting_key* key = find_setting_key(name);
    if (!key) {
        error = where + ": unknown key '" + name + "'";
        return false;
    }
    std::string value, why;
    if (!node_text(*key, node, value, why)) {
        error = where + ": " + name + " takes " + why;
        return false;
    }
    if (!check_setting(*key, value, why)) {
        error = where + ": " + why;
        return false;
    }
    if (store) take(*key, std::move(value), origin, where);
    return true;
}

bool read_file(const std::string& path, std::string& text, bool& exists, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    exists = in.is_open();
    if (!exists) return true;
    std::ostringstream all;
    char buffer[8192];
    std::streamsize total = 0;
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        total += in.gcount();
        if (total > max_file_size) {
            error = path + ":1: not a settings file (larger than 1 MiB)";
            return false;
        }
        all.write(buffer, in.gcount());
    }
    if (in.bad()) {
        error = path + ": cannot be read";
        return false;
    }
    text = all.str();
    return true;
}

bool load_file(const std::string& path, setting_origin origin, std::string& error) {
    std::string text;
    bool exists = false;
    if (!read_file(path, text, exists, error)) return false;
    return !exists || read_settings_text(text, path, origin, error);
}

}  // namespace

const char system_settings_path[] = "/etc/quorvane/config";

std::string user_settings_path() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg == '/') return std::string(xdg) + "/quorvane/config";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config/quorvane/config";
}

bool read_settings_text(const std::string& text, const std::string& file, setting_origin origin, std::string& error,
                        bool store) {
    toml::table table;
    try {
        table = toml::parse(text, file);
    } catch (const toml::parse_error& e) {
        error = at_line(file, e.source()) + ": " + std::string(e.description());
        return false;
    }
    // The table is kept in key order: the first fault by line is the one named.
    std::string first;
    uint32_t first_line = 0;
    auto note = [&](uint32_t line, const std::string& fault) {
        if (first.empty() || line < first_line) {
            first = fault;
            first_line = line;
        }
    };
    for (auto&& [name, node] : table) {
        const std::string top(name.str());
        std::string fault;
        if (const toml::table* section = node.as_table()) {
            if (top != "company") {
                note(name.source().begin.line, at_line(file, name.source()) + ": unknown section [" + top + "]");
                continue;
            }
            for (auto&& [sub, value] : *section)
                if (!take_node(top + "." + std::string(sub.str()), value, file, origin, store, fault))
                    note(value.source().begin.line, fault);
            continue;
        }
        if (!take_node(top, node, file, origin, store, fault)) note(node.source().begin.line, fault);
    }
    if (first.empty()) return true;
    error = first;
    return false;
}

bool load_settings_from(const std::string& system_file, const std::string& user_file, std::string& error) {
    if (!load_file(system_file, setting_origin::system_file, error)) return false;
    if (!load_file(user_file, setting_origin::user_file, error)) return false;
    for (const setting_key* k = setting_keys; k->name; ++k) {
        const std::string variable = setting_variable(*k);
        const char* from_env = std::getenv(variable.c_str());
        if (!from_env || !*from_env) continue;
        std::string value = from_env, why;
        if (!check_setting(*k, value, why)) {
            error = variable + ": " + why;
            return false;
        }
        take(*k, std::move(value), setting_origin::environment, variable);
    }
    return true;
}

bool load_settings(std::string& error) { return load_settings_from(system_settings_path, user_settings_path(), error); }

void clear_settings() {
    for (setting_source& s : all_sources()) s = {};
}

bool set_from_command_line(std::string_view name, std::string value, std::string& error) {
    const setting_key* key = find_setting_key(name);
    if (!key) {
        error = "unknown setting '" + std::string(name) + "'";
        return false;
    }
    if (!check_setting(*key, value, error)) return false;
    take(*key, std::move(value), setting_origin::command_line, "--" + std::string(name));
    return true;
}

const setting_source& setting_from(const setting_key& key) { return all_sources()[index_of(key)]; }

const std::string& setting(std::string_view name) {
    static const std::string none;
    const setting_key* key = find_setting_key(name);
    return key ? all_sources()[index_of(*key)].value : none;
}

std::vector<std::string> setting_lines(std::string_view name) {
    std::vector<std::string> lines;
    const std::string& text = setting(name);
    if (text.empty()) return lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

void apply_settings() {
    for (const setting_key* k = setting_keys; k->name; ++k)
        if (k->apply && setting_from(*k).origin != setting_origin::unset)
            k->apply(app_settings, setting_from(*k).value);
}

}  // namespace qv

namespace qv {

namespace {

std::string toml_quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04X", c);
                out += esc;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

std::string trimmed(const std::string& line) {
    const size_t from = line.find_first_not_of(" \t");
    if (from == std::string::npos) return "";
    return line.substr(from, line.find_last_not_of(" \t\r") + 1 - from);
}

// Whether the line sets `name` (a bare or quoted key followed by '=').
bool sets_key(const std::string& line, const std::string& name) {
    std::string t = trimmed(line);
    for (const std::string& spelled : {name, "\"" + name + "\""})
        if (t.compare(0, spelled.size(), spelled) == 0) {
            std::string after = trimmed(t.substr(spelled.size()));
            if (!after.empty() && after[0] == '=') return true;
        }
    return false;
}

bool is_header(const std::string& line) {
    const std::string t = trimmed(line);
    return !t.empty() && t[0] == '[';
}

std::string header_name(const std::string& line) {
    std::string t = trimmed(line);
    const size_t close = t.find(']');
    return trimmed(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
}

// `text` with `assignment` (name = value) in place of the line that sets `name` in `section`
// ("" for the top), or added at the end of that section.
std::string with_setting(const std::string& text, const std::string& section, const std::string& name,
                         const std::string& assignment) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    size_t begin = 0;
    bool found = section.empty();
    for (size_t i = 0; i < lines.size() && !found; ++i)
        if (is_header(lines[i]) && header_name(lines[i]) == section) {
            begin = i + 1;
            found = true;
        }
    if (!found) {
        if (!lines.empty() && !trimmed(lines.back()).empty()) lines.push_back("");
        lines.push_back("[" + section + "]");
        lines.push_back(assignment);
    } else {
        size_t end = begin;
        while (end < lines.size() && !is_header(lines[end])) ++end;
        size_t at = end;
        for (size_t i = begin; i < end; ++i) {
            if (!sets_key(lines[i], name)) continue;
            // A list may go on over the following lines, up to its closing bracket.
            size_t last = i;
            const std::string value = trimmed(lines[i].substr(lines[i].find('=') + 1));
            if (!value.empty() && value[0] == '[')
                while (last + 1 < end && lines[last].find(']') == std::string::npos) ++last;
            lines.erase(lines.begin() + static_cast<long>(i), lines.begin() + static_cast<long>(last) + 1);
            at = i;
            break;
        }
        // A new line goes after the section's last line that is not blank.
        if (at == end)
            while (at > begin && trimmed(lines[at - 1]).empty()) --at;
        lines.insert(lines.begin() + static_cast<long>(at), assignment);
    }
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

bool write_beside_and_rename(const std::string& path, const std::string& text, std::string& error) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    struct stat old {};
    const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0600;
    std::string temp = path + ".new-XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = "cannot write in " + dir + ": " + std::strerror(errno);
        return false;
    }
    bool ok = fchmod(fd, mode) == 0 && write_all(fd, text.data(), text.size()) && fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && rename_file(temp.c_str(), path.c_str()) && sync_directory(path.c_str());
    if (!ok) {
        error = "cannot write " + path + ": " + std::strerror(errno ? errno : EIO);
        ::unlink(temp.c_str());
    }
    return ok;
}

}  // namespace

std::string settings_file_value(const setting_key& key, const std::string& value, bool shown) {
    const std::string v = shown ? shown_setting(key, value) : value;
    switch (key.kind) {
    case setting_kind::count:
    case setting_kind::flag: return v;
    case setting_kind::lines: {
        std::string out = "[";
        std::istringstream in(v);
        bool first = true;
        for (std::string line; std::getline(in, line); first = false) out += (first ? "" : ", ") + toml_quoted(line);
        return out + "]";
    }
    default: return toml_quoted(v);
    }
}

bool write_setting_file(const std::string& path, const setting_key& key, std::string value, std::string& error) {
    // A path is written as typed (~/ kept); other values in their stored form.
    std::string checked = value;
    if (!check_setting(key, checked, error)) return false;
    if (key.kind != setting_kind::path) value = checked;
    std::string text;
    bool exists = false;
    if (!read_file(path, text, exists, error)) return false;
    // A file that does not read is mended by hand first: its error says where.
    if (exists && !read_settings_text(text, path, setting_origin::user_file, error, false)) return false;
    const std::string name = key.name;
    const size_t dot = name.find('.');
    const std::string section = dot == std::string::npos ? "" : name.substr(0, dot);
    const std::string bare = dot == std::string::npos ? name : name.substr(dot + 1);
    std::string changed = with_setting(text, section, bare, bare + " = " + settings_file_value(key, value));
    if (!read_settings_text(changed, path, setting_origin::user_file, error, false)) return false;
    return write_beside_and_rename(path, changed, error);
}

bool write_user_setting(const setting_key& key, std::string value, std::string& error) {
    return write_setting_file(user_settings_path(), key, std::move(value), error);
}

}  // namespace qv
