// The connection texts' own handling, without libpq: the program blanks a password on its
// command line and tells a connection text from a directory before any database is loaded.
#include <cstring>
#include <string_view>

#include "store/db.h"

namespace qv::db {

namespace {

void blank(char* from, char* to) {
    for (char* p = from; p < to; ++p) *p = '*';
}

}  // namespace

void hide_password(char* text) {
    const bool uri = std::strncmp(text, "postgresql://", 13) == 0 || std::strncmp(text, "postgres://", 11) == 0;
    if (uri) {
        char* authority = std::strstr(text, "://") + 3;
        char* end = authority + std::strcspn(authority, "/?");
        char* at = nullptr;
        for (char* p = authority; p < end; ++p)
            if (*p == '@') at = p;
        if (at) {
            char* colon = static_cast<char*>(std::memchr(authority, ':', static_cast<size_t>(at - authority)));
            if (colon) blank(colon + 1, at);
        }
        for (char* p = std::strchr(text, '?'); p && *p;) {
            ++p;
            if (std::strncmp(p, "password=", 9) == 0) {
                char* v = p + 9;
                char* e = v + std::strcspn(v, "&");
                blank(v, e);
            }
            p = std::strchr(p, '&');
        }
        return;
    }
    // Keyword strings: password = value, the value perhaps quoted with backslash escapes.
    for (char* p = text; (p = std::strstr(p, "password")) != nullptr;) {
        const bool starts_word = p == text || p[-1] == ' ' || p[-1] == '\t';
        char* q = p + 8;
        p = q;
        if (!starts_word) continue;
        while (*q == ' ' || *q == '\t') ++q;
        if (*q != '=') continue;
        ++q;
        while (*q == ' ' || *q == '\t') ++q;
        char* e = q;
        if (*q == '\'') {
            for (e = q + 1; *e && *e != '\''; ++e)
                if (*e == '\\' && e[1]) ++e;
            blank(q + 1, e);
        } else {
            while (*e && *e != ' ' && *e != '\t') ++e;
            blank(q, e);
        }
        p = *e ? e + 1 : e;
    }
}

bool is_conninfo(std::string_view text) {
    return text.starts_with("postgresql://") || text.starts_with("postgres://") ||
           text.find('=') != std::string_view::npos;
}

}  // namespace qv::db
