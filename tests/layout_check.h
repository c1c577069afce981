#pragma once
// An independent check of the data files' layouts, written from the record tables rather than
// from store/records.h, so that it can judge what the store and the screens wrote. Used by the
// soak test on a whole data root and by the fuzz targets on the records a reader delivered.
#include <filesystem>
#include <string>
#include <vector>

namespace qv::test {

struct text_member {
    const char* name;
    int offset;
    int size;  // the n of char[n]
};

struct record_layout {
    const char* title;
    int size;
    std::vector<text_member> texts;
};

extern const record_layout cat_code_layout, purchase_layout, inventory_layout, vendor_layout, ship_to_layout,
    ordered_layout, line_layout;

// What is wrong with one record's bytes; empty when sound. Every text must end within its
// bytes; with `typed`, the text must also be what the entry screens store: printable ASCII
// with no lower-case letter.
std::vector<std::string> check_record(const record_layout& layout, const void* bytes, bool typed);

// The record as a reader sees it: each text ended within its bytes and zeros after its end,
// so that two records that read the same compare equal.
std::string normalized_record(const record_layout& layout, const void* bytes);

// Every file of a data root: record files of whole records, index files of whole floats
// holding whole numbers of POs that were written, the two settings files, and every PO file
// (309 + 67k bytes, or empty when a generation was abandoned, with the header's number
// matching the file's name and each line's total its quantity times its price).
std::vector<std::string> check_data_root(const std::filesystem::path& root);

// What the screens keep true between the files: unique keys in the four master files and
// among the pending items, every product's category and supplier on file, every pending
// item's product on file.
std::vector<std::string> check_references(const std::filesystem::path& root);

}  // namespace qv::test
