/*
 * Turns a refused import value or a header that does not fit into text a clerk can act on. A
 * refusal is built from the quoted value, the reason given for it and, where one fits, a hint in
 * brackets. The hint is picked from the field rule, the value, the opening words of the reason and
 * how the file was read. Header fields are matched to the expected names, which gives the column
 * order for the rows, and each mismatch goes to the problem sink. No state is kept between calls.
 */
#include "commands/refusal_hints.h"

#include <algorithm>
#include <cstdio>

namespace qv::cmd {

namespace {

// What a field of the kind takes, in a clerk's words.
const char* takes(char_kind k) {
    switch (k) {
    case char_kind::letters: return "letters only";
    case char_kind::text: return "letters, digits, blanks and ! \" # $ % & ' ( ) * + , - . /";
    case char_kind::digits: return "digits only";
    case char_kind::letters_blank: return "letters and blanks";
    case char_kind::description: return "letters and blanks, digits only as the first two characters";
    case char_kind::price: return "digits and one decimal point";
    }
    return "";
}

bool all_digits(std::string_view v) {
    return !v.empty() && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Searching backwards from position 0 can match only at the start, so the rest of the string is
// not scanned.
bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The likely cause of a refusal, or empty.
std::string hint(const field_rule& r, std::string_view v, const std::string& why, const read_context& how) {
    // Relies on the wording check_text gives a refused character; if that message is reworded, the
    // hints below are lost without a build error.
    const bool refused_character = starts_with(why, "character ");
    if (starts_with(why, "not valid UTF-8") && how.dialect.encoding == text_encoding::utf8 && !how.workbook)
        return "a file from an older program: give --encoding cp1252 or --encoding latin1";
    // With lengths 5 or 9, "2134" has four digits and gets this hint. Eight digits do not, since
    // only the first length is compared.
    if (r.kind == char_kind::digits && r.exact[0] && all_digits(v) && static_cast<int>(v.size()) < r.exact[0])
        return how.workbook
                   ? "a spreadsheet drops leading zeros: format the column as text"
                   : "a spreadsheet drops leading zeros: format the column as text, or export with --format xlsx";
    if (r.kind == char_kind::price) {
        const bool comma = v.find(',') != std::string_view::npos;
        if (comma && !how.dialect.decimal_comma && !how.workbook)
            return std::string(takes(r.kind)) + "; for a decimal comma import with --decimal-comma";
        // So "1.234,50" is told to drop its point when the decimal comma is on.
        if (how.dialect.decimal_comma && v.find('.') != std::string_view::npos)
            return "with --decimal-comma a price takes a comma, and no point to group thousands";
        // A refused point is left out here and falls to the plain list of what a price takes at
        // the end.
        if (refused_character && why.rfind("character '.'", 0) != 0)
            return std::string(takes(r.kind)) + ", without a currency sign or grouping";
    }
    if (r.kind == char_kind::digits && !all_digits(v) && !v.empty()) {
        // Must come before the punctuation test, which also looks for a point: "12.0" in a field
        // with a range is a matter of decimals, not of dashes.
        if (r.low != r.high && v.find('.') != std::string_view::npos)
            return "a whole number: format the column without decimals";
        if (r.exact[0] && v.find_first_of("-. ()/+") != std::string_view::npos)
            return "digits only: leave out dashes, blanks and brackets";
    }
    if (refused_character) return takes(r.kind);
    return "";
}

}  // namespace

std::string shown_value(std::string_view v) {
    constexpr size_t most = 60;
    std::string out = "\"";
    size_t characters = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        // Tested before a character is added, so a value of exactly 60 ends without dots. A
        // multi-byte sequence or an escape counts as one.
        if (characters == most) {
            out += "...";
            break;
        }
        // Plain char may be signed; without the cast, bytes from 0x80 up would compare as negative
        // and land among the control characters.
        const auto c = static_cast<unsigned char>(v[i]);
        ++characters;
        if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 32 || c == 127) {
            char e[8];
            std::snprintf(e, sizeof e, "\\x%02X", c);
            out += e;
        } else if (c < 128) {
            out += static_cast<char>(c);
        } else {
            // A whole UTF-8 sequence passes; any other byte is shown by its value.
            const size_t n = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
            // The length test comes first so that the loop never reads past the view; a sequence
            // cut short by the end is shown byte by byte.
            bool whole = n && i + n <= v.size();
            for (size_t k = 1; whole && k < n; ++k) whole = (static_cast<unsigned char>(v[i + k]) & 0xC0) == 0x80;
            if (whole) {
                out.append(v.substr(i, n));
                i += n - 1;
            } else {
                char e[8];
                std::snprintf(e, sizeof e, "\\x%02X", c);
                out += e;
            }
        }
    }
    return out + "\"";
}

// For "2134" under a 5 or 9 digit rule the reason starts with "must", giving: "2134" must be 5 or
// 9 digits, then the leading zeros hint.
std::string refusal_text(const field_rule& rule, std::string_view value, const std::string& why,
                         const read_context& how) {
    std::string text = shown_value(value);
    // "must ...", "is empty", "longer than ..." read on from the value; the others after a colon.
    text += starts_with(why, "must") || starts_with(why, "is ") || starts_with(why, "longer") ? " " : ": ";
    text += why;
    const std::string h = hint(rule, value, why, how);
    if (!h.empty()) text += " (" + h + ")";
    return text;
}

std::string unknown_column_text(std::string_view field, const std::vector<std::string>& names,
                                const read_context& how) {
    std::string text = "unknown column (expected:";
    for (size_t i = 0; i < names.size(); ++i) text += (i ? ", " : " ") + names[i];
    if (how.workbook) return text + ")";
    text += std::string("; read with ") + separator_name(how.dialect.separator) + " as the separator";
    // A header read with the wrong separator arrives as one long field, such as "cat;cat_desc"
    // read with commas. The other separator is suggested only if it occurs in the field.
    const char other = find_separator(field, names);
    if (other != how.dialect.separator && field.find(other) != std::string_view::npos)
        return text + ", but the header looks separated by " + separator_name(other) + ": give --delimiter " +
               (other == '\t' ? "tab" : separator_name(other)) + ")";
    return text + ")";
}

// With names cat, cat_desc and a header of cat_desc, cat, `order` becomes 1, 0. It is filled even
// when the result is false, and problems are gathered rather than stopping at the first.
bool match_header(const std::vector<std::string_view>& fields, const std::vector<std::string>& names, int line,
                  const read_context& how, std::vector<int>& order, const problem_sink& problems) {
    bool sound = true;
    std::vector<bool> seen(names.size());
    order.clear();
    for (std::string_view f : fields) {
        int use = -1;
        const auto at = std::find(names.begin(), names.end(), f);
        // An empty header cell of a workbook is no problem: its column keeps -1.
        if (f.empty() && how.workbook) {
        } else if (at == names.end()) {
            problems({line, std::string(f), unknown_column_text(f, names, how)});
            sound = false;
        } else if (seen[static_cast<size_t>(at - names.begin())]) {
            problems({line, std::string(f), "named twice"});
            sound = false;
        } else {
            use = static_cast<int>(at - names.begin());
            seen[static_cast<size_t>(use)] = true;
        }
        // Pushed for unknown and repeated fields too, so that `order` stays in step with the
        // fields by position.
        order.push_back(use);
    }
    std::vector<std::string> missing;
    for (size_t i = 0; i < names.size(); ++i)
        if (!seen[i]) missing.push_back(names[i]);
    // A single missing column is named in the problem's column place; several share one problem
    // with that place empty.
    if (missing.size() == 1) {
        problems({line, missing[0], "missing from the header"});
    } else if (!missing.empty()) {
        std::string list;
        for (const std::string& m : missing) list += (list.empty() ? "" : ", ") + m;
        problems({line, "", "columns missing from the header: " + list});
    }
    return sound && missing.empty();
}

}  // namespace qv::cmd
