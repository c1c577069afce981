/*
 * Reads a stored PO from its file, a header of three records followed by order lines, and tells
 * whether it came in whole. read_po takes the header through read_po_header and then the lines in
 * blocks, leaving flags that po_complete judges. Beside that it answers whether a PO number is
 * taken at or above a given one, and formats text and money.
 */
#include "store/po_files.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "store/paths.h"
#include "store/record_io.h"
#include "store/storage.h"

namespace qv {

namespace {

bool listed_unprinted_at_or_above(float number) {
    std::vector<float> unprinted;
    store().read_list(po_list::unprinted, unprinted);
    for (float entry : unprinted)
        if (entry >= number) return true;
    return false;
}

bool file_at_or_above(float number) {
    for (float stored : store().stored_pos())
        if (stored >= number) return true;
    return false;
}

}  // namespace

bool stored_po_at_or_above(float number) { return listed_unprinted_at_or_above(number) || file_at_or_above(number); }

// Each record is read only if the one before it came, so got.ship_to implies all three; records
// not reached stay zeroed.
po_header read_po_header(FILE* f, purchase& posting, struct vendor& v, ship_to& s) {
    std::memset(&posting, 0, sizeof posting);
    std::memset(&v, 0, sizeof v);
    std::memset(&s, 0, sizeof s);
    po_header got{};
    got.posting = read_record(f, posting);
    got.vendor = got.posting && read_record(f, v);
    got.ship_to = got.vendor && read_record(f, s);
    return got;
}

// Looks for the terminator from the start, so bytes left behind it show as blanks. `i` must lie
// within the field.
char text_char(const char* text, int i) {
    for (int k = 0; k < i; ++k)
        if (text[k] == 0) return ' ';
    return text[i] == 0 ? ' ' : text[i];
}

char* money_text(float value, char (&out)[48]) {
    // A float has 24 significant bits and 100 needs 7: the product is exact in a double, and
    // rounding it to an integer (ties to even, as printf does) gives the cents exactly. Below
    // 2^52, adding and taking away 2^52 is that rounding.
    const double cents = std::fabs(static_cast<double>(value) * 100.0);
    // Written as a negated test so that NaN, which fails any comparison, takes this branch too.
    if (!(cents < 0x1p52)) {
        // to_chars rather than printf: the point whatever the locale.
        char* end =
            std::to_chars(out, out + sizeof out - 1, static_cast<double>(value), std::chars_format::fixed, 2).ptr;
        *end = 0;
        return out;
    }
    // For 0.125 the cents are 12.5, the tie goes to the even 12, and the text is "0.12".
    const uint64_t whole = static_cast<uint64_t>((cents + 0x1p52) - 0x1p52);
    char* p = out;
    if (std::signbit(value)) *p++ = '-';
    p = std::to_chars(p, out + sizeof out, whole / 100).ptr;
    *p++ = '.';
    *p++ = static_cast<char>('0' + whole / 10 % 10);
    *p++ = static_cast<char>('0' + whole % 10);
    *p = 0;
    return out;
}

void read_po(FILE* f, po_document& po) {
    po.got = read_po_header(f, po.posting, po.vendor, po.ship);
    po.lines.clear();
    po.partial_line = false;
    po.read_failed = false;
    if (!po.got.ship_to) {
        po.read_failed = std::ferror(f) != 0;
        return;
    }
    // The lines in blocks: one read call for many records.
    char block[sizeof(struct line) * 64];
    size_t held = 0;
    for (;;) {
        size_t n = read_block(block + held, 1, sizeof block - held, f);
        held += n;
        size_t whole = held / sizeof(struct line);
        for (size_t i = 0; i < whole; ++i) {
            struct line l;
            std::memcpy(&l, block + i * sizeof l, sizeof l);
            terminate_texts(l);
            po.lines.push_back(l);
        }
        // A record split between two reads moves to the front of the block, and the next read
        // fills in its remainder.
        size_t rest = held - whole * sizeof(struct line);
        std::memmove(block, block + whole * sizeof(struct line), rest);
        held = rest;
        if (n == 0) break;
    }
    // Bytes still held at the end are a line cut short, which makes po_complete false.
    po.partial_line = held > 0;
    po.read_failed = std::ferror(f) != 0;
}

bool po_complete(const po_document& po) {
    return po.got.posting && po.got.vendor && po.got.ship_to && !po.partial_line && !po.read_failed;
}

}  // namespace qv
