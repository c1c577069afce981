/*
 * Streams one part of a zip archive through expat into an xml_handler, a block at a time. The
 * callbacks share a parse_state; a failure text set during one ends the parse and becomes the
 * caller's reason. The other functions turn a target written relative to a part's folder into a
 * path within the archive, and decode the _xHHHH_ escapes in texts.
 */
#include "commands/xlsx_parts.h"

#include <expat.h>

#include <charconv>
#include <cstring>
#include <vector>

#include "commands/xlsx_read.h"

namespace qv::cmd {

namespace {

// A name without its prefix: the parts are parsed without namespace processing, which costs
// more than the rest of the reading.
std::string_view local_name(const char* name) {
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

struct parse_state {
    XML_Parser parser;
    xml_handler* handler;
};

void stop(parse_state& s, std::string why) {
    // The first failure is kept. XML_FALSE makes the stop final, so the running XML_Parse returns
    // an error.
    if (s.handler->failure.empty()) s.handler->failure = std::move(why);
    XML_StopParser(s.parser, XML_FALSE);
}

void on_start(void* data, const char* name, const char** attributes) {
    auto& s = *static_cast<parse_state*>(data);
    s.handler->start(local_name(name), attributes);
    if (!s.handler->failure.empty()) XML_StopParser(s.parser, XML_FALSE);
}
void on_end(void* data, const char* name) {
    auto& s = *static_cast<parse_state*>(data);
    s.handler->end(local_name(name));
    if (!s.handler->failure.empty()) XML_StopParser(s.parser, XML_FALSE);
}
void on_text(void* data, const char* text, int size) {
    auto& s = *static_cast<parse_state*>(data);
    s.handler->text(text, size);
    if (!s.handler->failure.empty()) XML_StopParser(s.parser, XML_FALSE);
}
// A workbook's parts never declare a document type: one that does is refused, entities and all.
void on_doctype(void* data, const char*, const char*, const char*, int) {
    stop(*static_cast<parse_state*>(data), "a part declares a document type");
}

}  // namespace

// The array alternates names and values and ends with a null. The first match wins, and its value
// belongs to the parser, so it must be copied to outlast the callback.
const char* attribute(const char** attributes, std::string_view name) {
    for (const char** a = attributes; *a; a += 2)
        if (local_name(a[0]) == name) return a[1];
    return nullptr;
}

// False with `missing` set and `why` untouched when the archive has no such part; any other false
// leaves its reason in `why`. The handler's failure must be empty on entry, or the first callback
// stops the parse.
bool parse_part(zip_t* z, const std::string& name, xml_handler& h, bool& missing, std::string& why) {
    missing = false;
    const zip_int64_t index = zip_name_locate(z, name.c_str(), ZIP_FL_NOCASE);
    if (index < 0) {
        missing = true;
        return false;
    }
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(index), 0);
    if (!f) {
        why = name + ": " + zip_strerror(z);
        return false;
    }
    XML_Parser parser = XML_ParserCreate(nullptr);
    parse_state state{parser, &h};
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, on_start, on_end);
    XML_SetCharacterDataHandler(parser, on_text);
    XML_SetStartDoctypeDeclHandler(parser, on_doctype);
    // Shared by all calls on a thread: a handler must not call parse_part from a callback, as the
    // inner call would overwrite this block.
    static thread_local char buffer[1 << 16];
    size_t total = 0;
    bool ok = true;
    for (;;) {
        const zip_int64_t n = zip_fread(f, buffer, sizeof buffer);
        if (n < 0) {
            why = name + ": " + zip_file_strerror(f);
            ok = false;
            break;
        }
        total += static_cast<size_t>(n);
        // Counts the unpacked bytes as they arrive, before they are parsed, whatever size the
        // archive declares.
        if (total > workbook_part_limit) {
            why = name + " is larger than " + std::to_string(workbook_part_limit >> 20) + " MiB";
            ok = false;
            break;
        }
        // The empty read at the end is passed on as the final block, which lets expat report a
        // part that is cut short or empty; hence the loop ends only after this call.
        if (XML_Parse(parser, buffer, static_cast<int>(n), n == 0) != XML_STATUS_OK) {
            // After a stop expat itself only reports that parsing was aborted, so the handler's
            // reason goes first.
            why = !h.failure.empty() ? h.failure
                                     : name + ": not XML (" + XML_ErrorString(XML_GetErrorCode(parser)) + " at line " +
                                           std::to_string(XML_GetCurrentLineNumber(parser)) + ")";
            ok = false;
            break;
        }
        if (n == 0) break;
    }
    XML_ParserFree(parser);
    zip_fclose(f);
    return ok;
}

// Keeps the slash, so that resolve can append a target directly: "xl/workbook.xml" gives "xl/".
std::string folder_of(const std::string& part) {
    const size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// A leading slash starts from the archive's root; otherwise "xl/worksheets/" with
// "../sharedStrings.xml" gives "xl/sharedStrings.xml". A ".." above the root is dropped.
std::string resolve(const std::string& folder, const std::string& target) {
    std::string path = !target.empty() && target[0] == '/' ? target.substr(1) : folder + target;
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos) slash = path.size();
        const std::string piece = path.substr(at, slash - at);
        if (piece == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!piece.empty() && piece != ".") {
            parts.push_back(piece);
        }
        at = slash + 1;
    }
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
    return out;
}

void unescape(std::string& s) {
    if (s.find("_x") == std::string::npos) return;
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned code = 0;
        // All four digits must be hexadecimal, or the underscore is copied as it stands.
        if (s[i] == '_' && i + 6 < s.size() && s[i + 1] == 'x' && s[i + 6] == '_' &&
            std::from_chars(s.data() + i + 2, s.data() + i + 6, code, 16).ptr == s.data() + i + 6) {
            if (code < 0x80) {
                out += static_cast<char>(code);
            } else if (code < 0x800) {
                out += static_cast<char>(0xC0 | code >> 6);
                out += static_cast<char>(0x80 | (code & 0x3F));
            } else {
                // Four digits reach FFFF at most, so three bytes suffice: 20AC becomes E2 82 AC.
                out += static_cast<char>(0xE0 | code >> 12);
                out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (code & 0x3F));
            }
            // With the loop's own step this passes all seven characters, and what was decoded is
            // not scanned again: "_x005F_x000D_" becomes "_x000D_".
            i += 6;
        } else {
            out += s[i];
        }
    }
    s.swap(out);
}

}  // namespace qv::cmd
