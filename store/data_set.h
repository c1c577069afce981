#pragma once
// Everything a data root holds, in memory: what `copy` carries between a root and a
// database. Reading a root also notes what a database could not hold as it is stored.
#include <string>
#include <vector>

#include "store/records.h"

namespace qv {

// One PO file: its three header records (absent when the file was left empty) and its lines.
struct stored_po {
    float number = 0;  // from the file name
    bool has_header = false;
    purchase posting{};
    struct vendor vendor {};
    ship_to ship{};
    std::vector<struct line> lines;
};

struct data_set {
    std::vector<cat_code> categories;
    std::vector<struct vendor> vendors;
    std::vector<inventory> products;
    std::vector<ship_to> ship_tos;
    std::vector<ordered> ordered_items;
    bool has_counter = false;  // POSTART.DAT holds its number (an empty file does not)
    float counter = 0;
    bool has_port = false;  // PRINTER.CFG the same
    int16_t port = 0;
    std::vector<float> new_pos;      // NEWPURCH.IDX
    std::vector<float> printed_pos;  // PORDERS.IDX
    std::vector<stored_po> pos;      // purch/*.PUR, by number
};

// Reads every data file of the root at `root` into `set`. Anything that would not come back
// the same from a database is added to `problems`, one line each naming the file and record
// (bytes after a text's NUL, a key stored twice, a record cut short, ...). False with `why`
// set when the root cannot be read at all.
bool read_root(const std::string& root, data_set& set, std::vector<std::string>& problems, std::string& why);

// True when the root at `root` holds any record, number, port or PO (empty files do not count).
bool root_holds_data(const std::string& root);

// Writes `set` as a new root at `root`, which is missing or holds no data: the files are
// made in a directory beside it and put in its place at once, so a failure leaves it as it
// was. False with `why` set.
bool write_root(const std::string& root, const data_set& set, std::string& why);

// The bytes the data file `relative` (paths.h: a record file, POSTART.DAT, PRINTER.CFG or
// a list) of a root holding `set` would hold; false when `relative` names none of them.
bool file_bytes_of(const data_set& set, const char* relative, std::string& bytes);
// The bytes of a PO's file.
std::string po_file_bytes(const stored_po& po);
// The PO numbered `number` in `set`, or nullptr.
const stored_po* find_po(const data_set& set, float number);

// True when a float reads back from its shortest text as the same bits (every value but a
// NaN other than the one the database stores).
bool float_round_trips(float f);

// A stored text (up to its NUL) for messages: "VENDOR.DAT record 3 (ACME)".
std::string record_name(const char* title, size_t index, const char* key, size_t size);

}  // namespace qv
