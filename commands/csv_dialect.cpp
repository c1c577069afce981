/*
 * Settles which characters and separators a CSV is made of, on the way in and on the way out. For
 * reading, decoded_source pulls raw blocks from another source, passes each through a text_decoder
 * and hands out the result in pieces no larger than asked for; for writing, encode_text does the
 * reverse for one text. Both rest on convert(), the one place that calls iconv, and UTF-8 goes
 * past it unconverted.
 */
#include "commands/csv_dialect.h"

#include <iconv.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qv::cmd {

namespace {

// Anything but cp1252 counts as latin1 here, so callers must deal with utf8 before they ask.
const char* iconv_name(text_encoding e) { return e == text_encoding::cp1252 ? "WINDOWS-1252" : "ISO-8859-1"; }

// Runs `text` through iconv from `from` to `to`, appending to `out`; at a byte it cannot
// convert, false with the offset of the byte in `bad`.
bool convert(const char* to, const char* from, std::string_view text, std::string& out, size_t& bad) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        bad = 0;
        return false;
    }
    char* in = const_cast<char*>(text.data());
    size_t left = text.size();
    bool ok = true;
    char buffer[1 << 14];
    // iconv moves `in` and `left` on as it goes. A full buffer (E2BIG) is no error: what was made
    // is appended and the loop runs again for the rest. On any other error `in` stands at the
    // offending byte, and the text before it is already in `out`.
    while (left) {
        char* o = buffer;
        size_t room = sizeof buffer;
        const size_t r = iconv(cd, &in, &left, &o, &room);
        out.append(buffer, static_cast<size_t>(o - buffer));
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            bad = static_cast<size_t>(in - text.data());
            ok = false;
            break;
        }
    }
    iconv_close(cd);
    return ok;
}

}  // namespace

bool parse_separator(const char* text, char& separator) {
    const std::string_view t = text;
    if (t == "," || t == "comma")
        separator = ',';
    else if (t == ";" || t == "semicolon")
        separator = ';';
    else if (t == "\t" || t == "\\t" || t == "tab")
        separator = '\t';
    else
        return false;
    return true;
}

bool parse_encoding(const char* text, text_encoding& encoding) {
    if (!strcasecmp(text, "utf-8") || !strcasecmp(text, "utf8"))
        encoding = text_encoding::utf8;
    else if (!strcasecmp(text, "cp1252") || !strcasecmp(text, "windows-1252"))
        encoding = text_encoding::cp1252;
    else if (!strcasecmp(text, "latin1") || !strcasecmp(text, "iso-8859-1"))
        encoding = text_encoding::latin1;
    else
        return false;
    return true;
}

std::string separator_name(char separator) { return separator == '\t' ? "tab" : std::string("'") + separator + "'"; }

char find_separator(std::string_view header, const std::vector<std::string>& names) {
    char best = ',';
    // Starting at one field means a separator that splits nothing cannot win on fields, so the
    // comma stays. For "vendor;name;email" with these three names expected, the comma finds 0
    // names in 1 field, the semicolon 3 in 3 and wins, and the tab finds 0 again.
    size_t best_known = 0, best_fields = 1;
    for (char sep : {',', ';', '\t'}) {
        size_t known = 0, fields = 0, at = 0;
        for (;;) {
            size_t end = header.find(sep, at);
            if (end == std::string_view::npos) end = header.size();
            std::string_view f = header.substr(at, end - at);
            // Quotes around a name are taken off for the comparison only. A separator inside
            // quotes still splits, which is enough for telling the separators apart.
            if (f.size() >= 2 && f.front() == '"' && f.back() == '"') f = f.substr(1, f.size() - 2);
            ++fields;
            if (std::find(names.begin(), names.end(), f) != names.end()) ++known;
            if (end == header.size()) break;
            at = end + 1;
        }
        if (known > best_known || (known == best_known && fields > best_fields)) {
            best = sep;
            best_known = known;
            best_fields = fields;
        }
    }
    return best;
}

bool text_decoder::decode(std::string_view block, std::string& out, std::string& why) {
    // Only the start of the first block is tested for the mark; the same three bytes further on
    // are text.
    if (!started_) {
        started_ = true;
        if (block.substr(0, 3) == "\xEF\xBB\xBF") {
            encoding_ = text_encoding::utf8;
            block.remove_prefix(3);
        }
    }
    if (encoding_ == text_encoding::utf8) {
        out += block;
        return true;
    }
    size_t bad = 0;
    if (convert("UTF-8", iconv_name(encoding_), block, out, bad)) return true;
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(block[std::min(bad, block.size() - 1)]));
    why = std::string("byte ") + byte + " is no character of " +
          (encoding_ == text_encoding::cp1252 ? "cp1252" : "latin1");
    return false;
}

long decoded_source::read(char* into, size_t size) {
    // A loop, as a block can decode to nothing, for instance one that held just the byte-order
    // mark; returning 0 then would look like the end of the input.
    while (at_ == decoded_.size()) {
        decoded_.clear();
        at_ = 0;
        // What came before a byte the code page lacks is handed over first, so that the
        // reader is on that byte's line when the error comes.
        if (!failure_.empty()) {
            error_ = failure_;
            return -1;
        }
        raw_.resize(1 << 16);
        const long n = in_.read(raw_.data(), raw_.size());
        if (n < 0) {
            error_ = in_.error();
            return -1;
        }
        if (n == 0) return 0;
        raw_.resize(static_cast<size_t>(n));
        // The failure is kept, not returned: `decoded_` may hold the text before the bad byte, and
        // the next turn of the loop gives the error once that is used up.
        if (!decoder_.decode(raw_, decoded_, failure_) && failure_.empty()) failure_ = "cannot be decoded";
    }
    const size_t n = std::min(size, decoded_.size() - at_);
    std::memcpy(into, decoded_.data() + at_, n);
    at_ += n;
    return static_cast<long>(n);
}

bool encode_text(std::string_view text, text_encoding encoding, std::string& out, std::string& why) {
    if (encoding == text_encoding::utf8) {
        out += text;
        return true;
    }
    size_t bad = 0;
    const size_t before = out.size();
    if (convert(iconv_name(encoding), "UTF-8", text, out, bad)) return true;
    // convert() leaves the part it managed in `out`, so it is cut back to what the caller had.
    out.resize(before);
    // Steps over the continuation bytes (10xxxxxx) to show the whole character: the euro sign, E2
    // 82 AC, fails at E2 and all three bytes are quoted.
    size_t end = bad + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    why = "the character '" + std::string(text.substr(bad, end - bad)) + "' has no " +
          (encoding == text_encoding::cp1252 ? "cp1252" : "latin1") + " form";
    return false;
}

bool from_decimal_comma(std::string_view value, std::string& out) {
    out.assign(value);
    // "3,50" becomes "3.50", but "1.234,50" is refused and stays in `out` as it was typed.
    if (value.find('.') != std::string_view::npos) return false;
    std::replace(out.begin(), out.end(), ',', '.');
    return true;
}

void to_decimal_comma(std::string& value) { std::replace(value.begin(), value.end(), '.', ','); }

}  // namespace qv::cmd
