/*
 * Checks the data files under a root directory against fixed record layouts and gives back the
 * problems found as lines of text. check_data_root looks at each file's shape: whole records,
 * terminated texts, plausible numbers, and purchase orders that agree with their names and with
 * the indexes. check_references then compares files with one another, looking for repeated keys
 * and for names that point at no record. Both read files whole and cut records out by byte offset,
 * so the layout tables must match the stored bytes exactly. normalized_record stands apart: it
 * clears leftover bytes so that records can be compared.
 */
#include "tests/layout_check.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace qv::test {

// Each layout gives a title, the record's size in bytes, and its text members as name, offset and
// size, terminator included. Here 3 + 20 fills all 23 bytes.
const record_layout cat_code_layout = {"cat_code", 23, {{"cat", 0, 3}, {"cat_desc", 3, 20}}};
// Only the last 16 bytes are text. The first 16 are not checked as such, though check_po_file
// reads the PO number from them, at byte 6.
const record_layout purchase_layout = {"purchase", 32, {{"originate", 16, 16}}};
// The texts do not fill the record: bytes 26 and 27 and the last eight, from 88, belong to no text
// member and go unchecked.
const record_layout inventory_layout = {"inventory",
                                        96,
                                        {{"supplier", 0, 26},
                                         {"vend_code", 28, 16},
                                         {"category", 44, 3},
                                         {"description", 47, 35},
                                         {"unit_measure", 82, 6}}};
const record_layout vendor_layout = {"vendor",
                                     116,
                                     {{"name", 0, 26},
                                      {"street", 26, 30},
                                      {"city", 56, 20},
                                      {"state", 76, 3},
                                      {"zip", 79, 11},
                                      {"phone", 90, 13},
                                      {"fax", 103, 13}}};
// The first five members have the same offsets and sizes as those of vendor; special takes the
// rest, 90 + 71 = 161.
const record_layout ship_to_layout = {"ship_to",
                                      161,
                                      {{"sname", 0, 26},
                                       {"sstreet", 26, 30},
                                       {"scity", 56, 20},
                                       {"sstate", 76, 3},
                                       {"szip", 79, 11},
                                       {"special", 90, 71}}};
// Bytes 3 and 4 lie between the two codes and are not text.
const record_layout ordered_layout = {"ordered", 21, {{"c_code", 0, 3}, {"v_code", 5, 16}}};
// The texts end at byte 57. The ten bytes left are the quantity (2), price (4) and total (4) that
// check_po_file reads at 57, 59 and 63.
const record_layout line_layout = {"line", 67, {{"vend_c", 0, 16}, {"i_des", 16, 35}, {"u_m", 51, 6}}};

namespace {

// The sizes of purchase, vendor and ship_to, stored back to back at offsets 0, 32 and 148. A
// change to any of those layouts must be repeated here and in check_po_file.
constexpr int po_header_size = 32 + 116 + 161;

// A file that cannot be opened reads as an empty string, so callers see a missing file and an
// empty one alike.
std::string read_all(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void add(std::vector<std::string>& problems, const std::string& where, const std::string& what) {
    problems.push_back(where + ": " + what);
}

// Walks complete records from `from` to the end of `bytes` and ignores a shorter tail, whose size
// the callers check themselves. To check a single record in the middle of a file, the caller cuts
// `bytes` off where that record ends.
void check_records(std::vector<std::string>& problems, const std::string& where, const std::string& bytes, size_t from,
                   const record_layout& layout) {
    for (size_t at = from, i = 0; at + layout.size <= bytes.size(); at += layout.size, ++i)
        for (auto& p : check_record(layout, bytes.data() + at, true))
            add(problems, where + " record " + std::to_string(i), p);
}

// Copied rather than read through a pointer because the offset may be unaligned, as byte 6 of a PO
// header is. The caller makes sure that four bytes are there.
float float_at(const std::string& bytes, size_t at) {
    float f;
    std::memcpy(&f, bytes.data() + at, sizeof f);
    return f;
}

// Infinity equals its own floor, so it has to be ruled out separately. Negative whole numbers
// pass.
bool whole_number(float f) { return std::isfinite(f) && f == std::floor(f); }

void check_record_file(std::vector<std::string>& problems, const std::filesystem::path& root, const char* relative,
                       const record_layout& layout) {
    std::string bytes = read_all(root / relative);
    // A ragged size does not stop the check: 50 bytes of 23-byte records are reported, and the two
    // whole records are still examined.
    if (bytes.size() % layout.size)
        add(problems, relative, std::to_string(bytes.size()) + " bytes, not whole " + layout.title + " records");
    check_records(problems, relative, bytes, 0, layout);
}

// A listed PO has been written: its file holds at least the header records.
void check_index_file(std::vector<std::string>& problems, const std::filesystem::path& root, const char* relative) {
    std::string bytes = read_all(root / relative);
    if (bytes.size() % 4) add(problems, relative, std::to_string(bytes.size()) + " bytes, not whole floats");
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4) {
        float n = float_at(bytes, at);
        std::string entry = "entry " + std::to_string(at / 4);
        // Skips the file lookup, since "%.0f" would round a fraction such as 12.5 to the name of
        // some other PO.
        if (!whole_number(n)) {
            add(problems, relative, entry + " is not a whole number");
            continue;
        }
        char name[64];
        // Entry 12 gives "purch/12.PUR". Even the largest float has 39 digits, so the name fits
        // the buffer.
        std::snprintf(name, sizeof name, "purch/%.0f.PUR", n);
        std::error_code ec;
        // On failure file_size returns the largest value of its type, which passes the size
        // comparison; the test of ec is what catches a missing file. It has to come second, after
        // the call has set ec.
        if (std::filesystem::file_size(root / name, ec) < po_header_size || ec)
            add(problems, relative, entry + " lists " + name + ", which does not hold a PO");
    }
}

void check_po_file(std::vector<std::string>& problems, const std::filesystem::path& file) {
    std::string where = "purch/" + file.filename().string();
    std::string bytes = read_all(file);
    // An empty PO file is accepted here, but if an index lists it, check_index_file reports it as
    // too short.
    if (bytes.empty()) return;
    // The first test also protects the second, where the unsigned subtraction would wrap on a
    // short file. Two lines make 309 + 2 * 67 = 443 bytes. Anything else ends the check, as the
    // offsets below would mean nothing.
    if (bytes.size() < po_header_size || (bytes.size() - po_header_size) % line_layout.size) {
        add(problems, where, std::to_string(bytes.size()) + " bytes, not 309 + 67k");
        return;
    }
    // Each substr ends where its record ends, so exactly one record is checked; given the whole
    // file, check_records would go on reading later bytes in the wrong layout.
    check_records(problems, where + " header", bytes.substr(0, 32), 0, purchase_layout);
    check_records(problems, where + " vendor", bytes.substr(0, 148), 32, vendor_layout);
    check_records(problems, where + " ship-to", bytes.substr(0, po_header_size), 148, ship_to_layout);
    check_records(problems, where + " line", bytes, po_header_size, line_layout);
    for (size_t at = po_header_size, i = 0; at + line_layout.size <= bytes.size(); at += line_layout.size, ++i) {
        int16_t q;
        float pr, t_l;
        std::memcpy(&q, bytes.data() + at + 57, 2);
        std::memcpy(&pr, bytes.data() + at + 59, 4);
        std::memcpy(&t_l, bytes.data() + at + 63, 4);
        // The comparison is exact: the product is formed in double and rounded once to float, so a
        // total worked out with other rounding could differ in its last bit. Quantity 3 at 2.5
        // must store 7.5. Lines whose price is not finite are passed over.
        if (std::isfinite(pr) && t_l != static_cast<float>(q * static_cast<double>(pr)))
            add(problems, where + " line " + std::to_string(i), "its total is not quantity times price");
    }
    char name[64];
    // The number in the header must give the file's own name: 12 belongs in "12.PUR". The size
    // check above guarantees that these bytes exist.
    std::snprintf(name, sizeof name, "%.0f.PUR", float_at(bytes, 6));
    if (file.filename() != name) add(problems, where, std::string("its header holds PO ") + name);
}

}  // namespace

// `bytes` must hold at least layout.size bytes. Each text needs a terminator; with `typed` its
// characters must also be printable ASCII without lowercase letters. A member adds at most one
// problem, for its first bad byte: "Ab" is reported as byte 98 at 1.
std::vector<std::string> check_record(const record_layout& layout, const void* bytes, bool typed) {
    std::vector<std::string> problems;
    auto* b = static_cast<const unsigned char*>(bytes);
    for (const auto& m : layout.texts) {
        const unsigned char* text = b + m.offset;
        // The search stops at the member's own size, so a terminator in the next member does not
        // count: a 3-byte text holds at most two characters.
        auto* end = static_cast<const unsigned char*>(std::memchr(text, 0, m.size));
        std::string where = std::string(layout.title) + "." + m.name;
        if (!end) {
            problems.push_back(where + " has no terminator within " + std::to_string(m.size) + " bytes");
            continue;
        }
        if (!typed) continue;
        for (const unsigned char* c = text; c < end; ++c) {
            if (*c < 32 || *c > 126 || (*c >= 'a' && *c <= 'z')) {
                char shown[8];
                std::snprintf(shown, sizeof shown, "%d", *c);
                problems.push_back(where + " holds byte " + shown + " at " + std::to_string(c - text));
                break;
            }
        }
    }
    return problems;
}

// Clears what follows the terminator in each text, so that records with the same texts but
// different leftovers compare equal. Bytes outside the text members are kept as they are.
std::string normalized_record(const record_layout& layout, const void* bytes) {
    std::string r(static_cast<const char*>(bytes), layout.size);
    for (const auto& m : layout.texts) {
        size_t end = r.find('\0', m.offset);
        // Covers both a terminator found beyond this member and none at all (npos). The last byte
        // is then overwritten: in a 3-byte member "ABC" becomes "AB" and a NUL, while "A", NUL,
        // "X" loses the "X".
        if (end >= static_cast<size_t>(m.offset + m.size)) end = m.offset + m.size - 1;
        std::fill(r.begin() + end, r.begin() + m.offset + m.size, '\0');
    }
    return r;
}

std::vector<std::string> check_data_root(const std::filesystem::path& root) {
    std::vector<std::string> problems;
    check_record_file(problems, root, "data/vendor.dat", vendor_layout);
    check_record_file(problems, root, "data/invitems.dat", inventory_layout);
    check_record_file(problems, root, "data/categor.dat", cat_code_layout);
    check_record_file(problems, root, "data/shipaddr.dat", ship_to_layout);
    check_record_file(problems, root, "data/orderitm.dat", ordered_layout);
    check_index_file(problems, root, "porders.idx");
    check_index_file(problems, root, "newpurch.idx");

    // Empty or missing is accepted; otherwise the file is a single float, which must be a whole
    // number.
    std::string postart = read_all(root / "data/postart.dat");
    if (postart.size() != 0 && postart.size() != 4)
        add(problems, "data/postart.dat", std::to_string(postart.size()) + " bytes, not one float");
    else if (postart.size() == 4 && !whole_number(float_at(postart, 0)))
        add(problems, "data/postart.dat", "the next PO number is not a whole number");

    // Two bytes, low one first: the second must be 0 and the first 0, 1 or 2. The test for a
    // negative value matters where char is signed, as bytes from 128 up come out below zero.
    std::string printer = read_all(root / "data/printer.cfg");
    if (printer.size() != 0 && printer.size() != 2)
        add(problems, "data/printer.cfg", std::to_string(printer.size()) + " bytes, not one int");
    else if (printer.size() == 2 && (printer[1] != 0 || printer[0] < 0 || printer[0] > 2))
        add(problems, "data/printer.cfg", "port " + std::to_string(printer[0]) + " is not 0, 1 or 2");

    // With an error code the iterator does not throw when the directory cannot be opened; the loop
    // simply has nothing to visit.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(root / "purch", ec))
        if (entry.path().extension() == ".PUR") check_po_file(problems, entry.path());
    return problems;
}

namespace {

// The text of member `m` of every complete record in a file.
std::vector<std::string> texts_of(const std::filesystem::path& file, const record_layout& layout, const char* member) {
    // Keeps one entry per record, empty texts included, so that an index in the list is also the
    // record's number in messages.
    std::vector<std::string> texts;
    // Stays null if the layout has no member of that name, and the result is then an empty list.
    const text_member* m = nullptr;
    for (const auto& t : layout.texts)
        if (std::strcmp(t.name, member) == 0) m = &t;
    std::string bytes = read_all(file);
    // strnlen keeps an unterminated text within its member instead of running into the next one.
    for (size_t at = 0; m && at + layout.size <= bytes.size(); at += layout.size)
        texts.emplace_back(bytes.data() + at + m->offset, strnlen(bytes.data() + at + m->offset, m->size));
    return texts;
}

// Compares each key with all earlier ones, so three equal records give three problems: 0 and 1, 0
// and 2, 1 and 2. Empty keys count as equal too.
void check_unique(std::vector<std::string>& problems, const char* where, const std::vector<std::string>& keys) {
    for (size_t i = 0; i < keys.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (keys[i] == keys[j])
                add(problems, where,
                    "records " + std::to_string(j) + " and " + std::to_string(i) + " share the key \"" + keys[i] +
                        "\"");
}

void check_on_file(std::vector<std::string>& problems, const char* where, const std::vector<std::string>& values,
                   const std::vector<std::string>& keys, const char* what) {
    // The match is exact, and an empty value is reported as well unless some record has an empty
    // key.
    for (size_t i = 0; i < values.size(); ++i)
        if (std::find(keys.begin(), keys.end(), values[i]) == keys.end())
            add(problems, where,
                "record " + std::to_string(i) + " names " + what + " \"" + values[i] + "\", not on file");
}

}  // namespace

// Expects files whose shape check_data_root accepts, since incomplete records are skipped here
// without a word. Categories and vendor names are the keys that inventory records refer to;
// product codes are in turn the keys for the pending items.
std::vector<std::string> check_references(const std::filesystem::path& root) {
    std::vector<std::string> problems;
    auto cats = texts_of(root / "data/categor.dat", cat_code_layout, "cat");
    auto vendor_names = texts_of(root / "data/vendor.dat", vendor_layout, "name");
    auto ship_names = texts_of(root / "data/shipaddr.dat", ship_to_layout, "sname");
    auto codes = texts_of(root / "data/invitems.dat", inventory_layout, "vend_code");
    auto pending = texts_of(root / "data/orderitm.dat", ordered_layout, "v_code");
    check_unique(problems, "data/categor.dat", cats);
    check_unique(problems, "data/vendor.dat", vendor_names);
    check_unique(problems, "data/shipaddr.dat", ship_names);
    check_unique(problems, "data/invitems.dat", codes);
    check_unique(problems, "data/orderitm.dat", pending);
    check_on_file(problems, "data/invitems.dat", texts_of(root / "data/invitems.dat", inventory_layout, "category"),
                  cats, "category");
    check_on_file(problems, "data/invitems.dat", texts_of(root / "data/invitems.dat", inventory_layout, "supplier"),
                  vendor_names, "supplier");
    // The same list serves twice: its codes must differ from one another, and each must be the
    // vend_code of some inventory record.
    check_on_file(problems, "data/orderitm.dat", pending, codes, "product");
    return problems;
}

}  // namespace qv::test
