/*
 * Carries a whole data root between its files and a data_set in memory. read_root loads each file
 * as raw records and sorts trouble into two kinds: what stops the reading goes into `why` with a
 * false result, what a database could not hold or give back goes into `problems` while reading
 * goes on. file_bytes_of and po_file_bytes turn the set back into the same layouts. write_root
 * uses them to build a complete, synced tree beside the target, and only then puts it in place
 * with one rename or exchange.
 */
#include "store/data_set.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unordered_set>

#include "store/code_page.h"
#include "store/paths.h"
#include "store/po_commit.h"
#include "store/print_commit.h"
#include "store/record_io.h"

namespace qv {

namespace {

using vendor_record = struct vendor;
using line_record = struct line;

namespace fs = std::filesystem;

// Where a text lies in its record, so that check_texts can go over any record type by offset.
// `size` counts the whole array, the NUL included.
struct text_member {
    size_t offset, size;
    const char* name;
};

// The member's own spelling becomes the name shown in the problems.
#define QV_TEXT(R, m) \
    text_member { offsetof(R, m), sizeof(R::m), #m }
// The order matters in the lists given to read_records: the first member is the text shown in a
// record's name, so an INVITEMS.DAT record is shown by its supplier.
const text_member category_texts[] = {QV_TEXT(cat_code, cat), QV_TEXT(cat_code, cat_desc)};
const text_member vendor_texts[] = {QV_TEXT(vendor_record, name), QV_TEXT(vendor_record, street),
                                    QV_TEXT(vendor_record, city), QV_TEXT(vendor_record, state),
                                    QV_TEXT(vendor_record, zip),  QV_TEXT(vendor_record, phone),
                                    QV_TEXT(vendor_record, fax)};
const text_member product_texts[] = {QV_TEXT(inventory, supplier), QV_TEXT(inventory, vend_code),
                                     QV_TEXT(inventory, category), QV_TEXT(inventory, description),
                                     QV_TEXT(inventory, unit_measure)};
const text_member ship_to_texts[] = {QV_TEXT(ship_to, sname),  QV_TEXT(ship_to, sstreet), QV_TEXT(ship_to, scity),
                                     QV_TEXT(ship_to, sstate), QV_TEXT(ship_to, szip),    QV_TEXT(ship_to, special)};
const text_member ordered_texts[] = {QV_TEXT(ordered, c_code), QV_TEXT(ordered, v_code)};
const text_member purchase_texts[] = {QV_TEXT(purchase, originate)};
const text_member line_texts[] = {QV_TEXT(line_record, vend_c), QV_TEXT(line_record, i_des), QV_TEXT(line_record, u_m)};
#undef QV_TEXT

// Notes every text member of `record` that a database text would not give back as stored:
// one without its NUL, or with bytes other than NUL after it.
template <size_t n>
void check_texts(const void* record, const text_member (&members)[n], const std::string& where,
                 std::vector<std::string>& problems) {
    // For a member of 5 bytes holding A, B, NUL, C, NUL, the text has length 2 and the scan starts
    // at index 3, where C is reported. Each member gives at most one problem, and the record
    // itself is left unchanged.
    const char* bytes = static_cast<const char*>(record);
    for (const text_member& m : members) {
        const char* text = bytes + m.offset;
        const void* nul = std::memchr(text, '\0', m.size);
        if (!nul) {
            problems.push_back(where + ": " + m.name + " has no terminating NUL");
            continue;
        }
        const size_t length = static_cast<size_t>(static_cast<const char*>(nul) - text);
        for (size_t i = length + 1; i < m.size; ++i)
            if (text[i] != '\0') {
                problems.push_back(where + ": " + m.name + " holds bytes after its terminating NUL");
                break;
            }
    }
}

// Only notes the problem; the value stays in the set as it was read.
void check_float(float f, const char* member, const std::string& where, std::vector<std::string>& problems) {
    if (!float_round_trips(f)) problems.push_back(where + ": " + member + " is a NaN the database cannot keep");
}

// A file that does not exist reads as an empty one and is no error, so callers cannot tell the two
// apart. Any other failure to open or read gives false.
bool read_bytes(const std::string& path, std::string& bytes, std::string& why) {
    bytes.clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        if (errno == ENOENT) return true;
        why = path + ": " + std::strerror(errno);
        return false;
    }
    char buf[1 << 16];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
    // Asked before fclose, after which the stream may no longer be used; fread returns 0 both at
    // the end of the file and on an error.
    const bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) why = path + ": read error";
    return !failed;
}

// The records of one record file, with its problems noted.
template <class R, size_t n>
bool read_records(const std::string& root, const char* relative, const char* title, const text_member (&texts)[n],
                  std::vector<R>& into, std::vector<std::string>& problems, std::string& why) {
    std::string bytes;
    if (!read_bytes(root + "/" + relative, bytes, why)) return false;
    // Only whole records are taken. With records of 100 bytes, a file of 250 gives 2 records and a
    // problem naming the 50 bytes left over.
    const size_t count = bytes.size() / sizeof(R);
    into.resize(count);
    // The bytes become the records as they are, so R must be a plain struct laid out exactly as in
    // the file. An empty vector may give a null pointer, which memcpy must not get even for 0
    // bytes.
    if (count) std::memcpy(into.data(), bytes.data(), count * sizeof(R));
    if (bytes.size() % sizeof(R) != 0)
        problems.push_back(std::string(title) + ": ends inside a record (" + std::to_string(bytes.size() % sizeof(R)) +
                           " bytes after record " + std::to_string(count) + ")");
    for (size_t i = 0; i < count; ++i)
        check_texts(&into[i], texts,
                    record_name(title, i, reinterpret_cast<const char*>(&into[i]) + texts[0].offset, texts[0].size),
                    problems);
    return true;
}

// Notes every key that a record before it already holds.
template <class R, size_t size>
void check_unique(const std::vector<R>& records, char (R::*key)[size], const char* title,
                  std::vector<std::string>& problems) {
    std::unordered_set<std::string> seen;
    for (size_t i = 0; i < records.size(); ++i) {
        // The key is cut at its NUL or at the array's size, whichever comes first, so one without
        // a NUL is still read within bounds and bytes after the NUL do not make two keys differ.
        // An empty key counts like any other: the second one is reported.
        const char* k = records[i].*key;
        if (!seen.insert(std::string(k, strnlen(k, size))).second)
            problems.push_back(record_name(title, i, k, size) + ": its key is stored by an earlier record too");
    }
}

bool read_numbers(const std::string& root, const char* relative, const char* title, std::vector<float>& into,
                  std::vector<std::string>& problems, std::string& why) {
    std::string bytes;
    if (!read_bytes(root + "/" + relative, bytes, why)) return false;
    // A file of 10 bytes gives two numbers, and the 2 bytes left over become a problem.
    into.resize(bytes.size() / 4);
    if (!into.empty()) std::memcpy(into.data(), bytes.data(), into.size() * 4);
    if (bytes.size() % 4) problems.push_back(std::string(title) + ": ends inside a number");
    for (size_t i = 0; i < into.size(); ++i)
        check_float(into[i], "number", std::string(title) + " number " + std::to_string(i + 1), problems);
    return true;
}

// POSTART.DAT and PRINTER.CFG: empty, or one value of `size` bytes.
bool read_value_file(const std::string& root, const char* relative, const char* title, void* value, size_t size,
                     bool& has, std::vector<std::string>& problems, std::string& why) {
    std::string bytes;
    if (!read_bytes(root + "/" + relative, bytes, why)) return false;
    // For a value of 4 bytes: a file of 6 gives the value from its first 4 and a problem, a file
    // of 2 gives no value and a problem, an empty one gives neither. Without a value, `value` is
    // not written to.
    has = bytes.size() >= size;
    if (has) std::memcpy(value, bytes.data(), size);
    if (!bytes.empty() && bytes.size() != size)
        problems.push_back(std::string(title) + ": holds " + std::to_string(bytes.size()) + " bytes, not " +
                           std::to_string(size));
    return true;
}

// The number a PO file's name stands for, when the name is one the program makes.
bool po_number_of(const std::string& name, float& number) {
    // The shortest name that can pass has one character before ".PUR".
    if (name.size() < 5 || name.compare(name.size() - 4, 4, ".PUR") != 0) return false;
    const std::string stem = name.substr(0, name.size() - 4);
    if (stem.empty() || stem.find_first_not_of("-0123456789") != std::string::npos) return false;
    number = std::strtof(stem.c_str(), nullptr);
    // Printing the number again proves the name is the one form write_root would make. "12" comes
    // back as "12", but "0012" does not, and "16777217" becomes 16777216 as a float and is
    // refused. The buffer is ample: the largest float prints as 39 digits.
    char again[64];
    std::snprintf(again, sizeof again, "%.0f", static_cast<double>(number));
    return stem == again;
}

bool read_pos(const std::string& root, std::vector<stored_po>& into, std::vector<std::string>& problems,
              std::string& why) {
    const std::string dir = root + "/purch";
    std::error_code ec;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
    // A root without a purch directory simply has no POs.
    if (ec && ec != std::errc::no_such_file_or_directory) {
        why = dir + ": " + ec.message();
        return false;
    }
    std::vector<std::pair<float, std::string>> files;
    for (const auto& name : names) {
        float number;
        if (po_number_of(name, number))
            files.emplace_back(number, name);
        else
            problems.push_back("purch/" + name + ": not a PO file the program names");
    }
    // The directory gives its names in no fixed order; sorting by number makes the set and the
    // list of problems the same on each run.
    std::sort(files.begin(), files.end());
    // A PO file is one purchase, one vendor and one ship_to, followed by any number of lines.
    constexpr size_t header = sizeof(purchase) + sizeof(struct vendor) + sizeof(ship_to);
    for (const auto& [number, name] : files) {
        std::string bytes;
        if (!read_bytes(dir + "/" + name, bytes, why)) return false;
        stored_po po;
        // The number comes from the file's name; the pnum inside the posting data is loaded as
        // found and not compared with it.
        po.number = number;
        const std::string where = "PO " + name;
        // An empty file is still a PO: it is kept with its number and without a header, and
        // po_file_bytes turns it into an empty file again.
        if (bytes.empty()) {
            into.push_back(std::move(po));
            continue;
        }
        // A file cut short in the header or within a line is reported and left out of the set, not
        // loaded in part.
        if (bytes.size() < header || (bytes.size() - header) % sizeof(struct line) != 0) {
            problems.push_back(where + ": not whole (" + std::to_string(bytes.size()) + " bytes)");
            continue;
        }
        po.has_header = true;
        std::memcpy(&po.posting, bytes.data(), sizeof po.posting);
        std::memcpy(&po.vendor, bytes.data() + sizeof(purchase), sizeof po.vendor);
        std::memcpy(&po.ship, bytes.data() + sizeof(purchase) + sizeof(struct vendor), sizeof po.ship);
        // The size test above leaves a whole number of lines, so this division has no remainder;
        // zero lines is allowed.
        po.lines.resize((bytes.size() - header) / sizeof(struct line));
        if (!po.lines.empty())
            std::memcpy(po.lines.data(), bytes.data() + header, po.lines.size() * sizeof(struct line));
        check_texts(&po.posting, purchase_texts, where + " posting data", problems);
        check_float(po.posting.pnum, "pnum", where, problems);
        check_texts(&po.vendor, vendor_texts, where + " vendor", problems);
        check_texts(&po.ship, ship_to_texts, where + " ship-to address", problems);
        for (size_t i = 0; i < po.lines.size(); ++i) {
            const std::string at = where + " line " + std::to_string(i + 1);
            check_texts(&po.lines[i], line_texts, at, problems);
            check_float(po.lines[i].pr, "pr", at, problems);
            check_float(po.lines[i].t_l, "t_l", at, problems);
        }
        into.push_back(std::move(po));
    }
    return true;
}

// Writes one file of the new root, synced.
bool put_file(const std::string& path, const void* data, size_t size, std::string& why) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        why = path + ": " + std::strerror(errno);
        return false;
    }
    // Cleared so that a failure which sets no errno is told apart and gets the plain message
    // instead of an older error's text.
    errno = 0;
    const bool ok = write_bytes(f, data, size) && sync_stream(f);
    // Kept before fclose, which runs even after a failed write and may change errno. When only the
    // closing fails, its own errno is the one reported.
    const int saved = errno;
    const bool closed = std::fclose(f) == 0;
    if (!ok || !closed) {
        const int e = ok ? errno : saved;
        why = path + ": " + (e ? std::strerror(e) : "the write did not complete");
        return false;
    }
    return true;
}

// Moves each entry of the old root `from` that is not a data file the copy wrote into `to`.
void keep_leftovers(const std::string& from, const std::string& to) {
    std::error_code ec;
    for (const char* dir : {"", "/data", "/purch"})
        for (const auto& e : fs::directory_iterator(from + dir, ec)) {
            const std::string name = e.path().filename().string();
            const std::string target = to + dir + "/" + name;
            // The two directories are not moved as a whole, since the outer loop goes through
            // their entries itself.
            if (!*dir && (name == "data" || name == "purch")) continue;
            std::error_code exists;
            // What the copy wrote wins: an old file of the same name stays behind in the old tree.
            if (fs::exists(target, exists)) continue;
            fs::rename(e.path(), target, exists);
        }
}

}  // namespace

// Numbers, infinities and both zeros pass. Of the NaNs only the positive quiet one with no payload
// does: 0x7fc00000 passes, 0x7fc00001 and 0xffc00000 do not.
bool float_round_trips(float f) {
    if (!std::isnan(f)) return true;
    uint32_t bits;
    // Compared by bits, because a NaN is not equal even to itself.
    std::memcpy(&bits, &f, 4);
    return bits == 0x7fc00000u;
}

std::string record_name(const char* title, size_t index, const char* key, size_t size) {
    // Counts from 1 for the reader, so index 0 is shown as "record 1". The key is turned into
    // UTF-8 and ends at its NUL or at `size`.
    std::string s = std::string(title) + " record " + std::to_string(index + 1) + " (";
    append_utf8(s, key, size);
    return s + ")";
}

// A true result means only that the root could be read; the caller must look at `problems` too,
// which is added to and not emptied here. After false, `set` may be partly filled.
bool read_root(const std::string& root, data_set& set, std::vector<std::string>& problems, std::string& why) {
    struct stat st;
    if (stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        why = root + ": no such data directory";
        return false;
    }
    // These records stay behind when a run is cut short, and the data files may then be half
    // changed. The check comes first so that such a state is never loaded.
    for (const char* record : {po_commit_dat, po_begun_dat, print_commit_dat})
        if (access((root + "/" + record).c_str(), F_OK) == 0) {
            why = root + ": a generation or print run there was cut short; start quorvane on it once to finish it";
            return false;
        }
    // The chain stops at the first file that cannot be read, so `why` names that one.
    if (!read_records(root, categor_dat, "CATEGOR.DAT", category_texts, set.categories, problems, why) ||
        !read_records(root, vendor_dat, "VENDOR.DAT", vendor_texts, set.vendors, problems, why) ||
        !read_records(root, invitems_dat, "INVITEMS.DAT", product_texts, set.products, problems, why) ||
        !read_records(root, shipaddr_dat, "SHIPADDR.DAT", ship_to_texts, set.ship_tos, problems, why) ||
        !read_records(root, orderitm_dat, "ORDERITM.DAT", ordered_texts, set.ordered_items, problems, why) ||
        !read_value_file(root, postart_dat, "POSTART.DAT", &set.counter, sizeof set.counter, set.has_counter, problems,
                         why) ||
        !read_value_file(root, printer_cfg, "PRINTER.CFG", &set.port, sizeof set.port, set.has_port, problems, why) ||
        !read_numbers(root, newpurch_idx, "NEWPURCH.IDX", set.new_pos, problems, why) ||
        !read_numbers(root, porders_idx, "PORDERS.IDX", set.printed_pos, problems, why) ||
        !read_pos(root, set.pos, problems, why))
        return false;
    // read_records checks only texts, so the price needs its own pass; here the record is named by
    // vend_code.
    for (size_t i = 0; i < set.products.size(); ++i)
        check_float(set.products[i].price, "price", record_name("INVITEMS.DAT", i, set.products[i].vend_code, 16),
                    problems);
    // Without a stored counter the member was never loaded and must not be judged.
    if (set.has_counter) check_float(set.counter, "the number", "POSTART.DAT", problems);
    check_unique(set.categories, &cat_code::cat, "CATEGOR.DAT", problems);
    check_unique(set.vendors, &vendor::name, "VENDOR.DAT", problems);
    check_unique(set.products, &inventory::vend_code, "INVITEMS.DAT", problems);
    check_unique(set.ship_tos, &ship_to::sname, "SHIPADDR.DAT", problems);
    check_unique(set.ordered_items, &ordered::v_code, "ORDERITM.DAT", problems);
    return true;
}

bool root_holds_data(const std::string& root) {
    std::error_code ec;
    // For a missing file file_size returns the largest value, which is above 0, so `ec` has to be
    // tested after the call, in this order.
    for (const char* relative : {vendor_dat, invitems_dat, categor_dat, shipaddr_dat, orderitm_dat, postart_dat,
                                 printer_cfg, porders_idx, newpurch_idx})
        if (fs::file_size(root + "/" + relative, ec) > 0 && !ec) return true;
    // Any entry in purch counts as data, even an empty PO file. A missing directory sets `ec` and
    // counts as none.
    return !fs::is_empty(root + "/purch", ec) && !ec;
}

// The reverse of the readers above. False means only that the name is not one of these files; a
// file with nothing in it gives true and no bytes.
bool file_bytes_of(const data_set& set, const char* relative, std::string& bytes) {
    // An empty vector may hand over a null pointer, so size 0 clears instead of assigning from it.
    auto put = [&](const void* data, size_t size) {
        if (size)
            bytes.assign(static_cast<const char*>(data), size);
        else
            bytes.clear();
        return true;
    };
    // As a std::string, so that the comparisons below look at the text and not at the pointers.
    const std::string r = relative;
    if (r == categor_dat) return put(set.categories.data(), set.categories.size() * sizeof(cat_code));
    if (r == vendor_dat) return put(set.vendors.data(), set.vendors.size() * sizeof(struct vendor));
    if (r == invitems_dat) return put(set.products.data(), set.products.size() * sizeof(inventory));
    if (r == shipaddr_dat) return put(set.ship_tos.data(), set.ship_tos.size() * sizeof(ship_to));
    if (r == orderitm_dat) return put(set.ordered_items.data(), set.ordered_items.size() * sizeof(ordered));
    // No counter gives an empty file, which read_value_file reads back as no counter.
    if (r == postart_dat) return put(&set.counter, set.has_counter ? sizeof set.counter : 0);
    if (r == printer_cfg) return put(&set.port, set.has_port ? sizeof set.port : 0);
    if (r == newpurch_idx) return put(set.new_pos.data(), set.new_pos.size() * sizeof(float));
    if (r == porders_idx) return put(set.printed_pos.data(), set.printed_pos.size() * sizeof(float));
    return false;
}

std::string po_file_bytes(const stored_po& po) {
    std::string bytes;
    // A PO without a header gives an empty file, whatever its lines hold.
    if (!po.has_header) return bytes;
    bytes.append(reinterpret_cast<const char*>(&po.posting), sizeof po.posting);
    bytes.append(reinterpret_cast<const char*>(&po.vendor), sizeof po.vendor);
    bytes.append(reinterpret_cast<const char*>(&po.ship), sizeof po.ship);
    bytes.append(reinterpret_cast<const char*>(po.lines.data()), po.lines.size() * sizeof(struct line));
    return bytes;
}

// Exact comparison works because PO numbers are read from whole-number names. The pointer leads
// into set.pos and is good only until that vector changes.
const stored_po* find_po(const data_set& set, float number) {
    for (const stored_po& po : set.pos)
        if (po.number == number) return &po;
    return nullptr;
}

// An existing root must hold no data: nothing here checks that, and its old data files are removed
// with it. root_holds_data answers the question beforehand.
bool write_root(const std::string& root, const data_set& set, std::string& why) {
    // With its slash kept, "/srv/qv/" would put the copy inside the root; trimmed, it becomes
    // "/srv/qv.copy-" and six characters, in the same parent directory, as the rename below needs.
    // A root of "/" keeps its slash.
    std::string trimmed = root;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    std::string temp = trimmed + ".copy-XXXXXX";
    // mkdtemp writes the name it chose over the X's, so from here on `temp` is the real path.
    if (!mkdtemp(temp.data())) {
        why = trimmed + ": cannot make a directory beside it: " + std::strerror(errno);
        return false;
    }
    // Gives false so that a failure can return it directly. Errors of the removal are dropped,
    // which leaves `why` with the first cause.
    auto give_up = [&] {
        std::error_code ec;
        fs::remove_all(temp, ec);
        return false;
    };
    // mkdtemp makes the directory for its owner alone; this gives it the mode a plain mkdir would.
    // The umask can be read only by setting it, so it is set to 0 and put back at once. With a
    // umask of 022 the result is 0755.
    chmod(
        temp.c_str(), 0777 & ~[] {
            mode_t m = umask(0);
            umask(m);
            return m;
        }());
    if (mkdir((temp + "/data").c_str(), 0777) != 0 || mkdir((temp + "/purch").c_str(), 0777) != 0) {
        why = temp + ": " + std::strerror(errno);
        return give_up();
    }
    // Once one file fails the rest are skipped, and `why` keeps that file's message. Files with
    // nothing to hold are still made, empty.
    bool ok = true;
    std::string bytes;
    for (const char* relative : {categor_dat, vendor_dat, invitems_dat, shipaddr_dat, orderitm_dat, postart_dat,
                                 printer_cfg, newpurch_idx, porders_idx})
        ok = ok && file_bytes_of(set, relative, bytes) &&
             put_file(temp + "/" + relative, bytes.data(), bytes.size(), why);
    for (size_t i = 0; ok && i < set.pos.size(); ++i) {
        const stored_po& po = set.pos[i];
        bytes = po_file_bytes(po);
        char name[64];
        // The same whole-number form that po_number_of demands, so number 12 becomes
        // "/purch/12.PUR" and is read back as 12.
        std::snprintf(name, sizeof name, "/purch/%.0f.PUR", static_cast<double>(po.number));
        ok = put_file(temp + name, bytes.data(), bytes.size(), why);
    }
    if (!ok) return give_up();
    // The names inside the tree are synced before it takes the root's name, so that after a crash
    // the root does not stand there with files missing.
    if (!sync_directory((temp + "/data/x").c_str()) || !sync_directory((temp + "/purch/x").c_str()) ||
        !sync_directory((temp + "/x").c_str())) {
        why = temp + ": cannot sync";
        return give_up();
    }
    // In place at once: renamed to a missing root, or exchanged with an empty one, which then goes.
    struct stat st;
    // With no root in the way a plain rename is enough. If stat failed for another reason, the
    // rename reports its own error.
    if (stat(trimmed.c_str(), &st) != 0) {
        if (!rename_file(temp.c_str(), trimmed.c_str())) {
            why = trimmed + ": " + std::strerror(errno);
            return give_up();
        }
    } else {
        // An empty root may still hold directories and empty files, and a rename cannot replace a
        // directory that is not empty. The exchange swaps both names in one step, so the root's
        // name is there throughout; if it fails, the old root stays as it was and only the copy
        // goes.
        if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, trimmed.c_str(), RENAME_EXCHANGE) != 0) {
            why = trimmed + ": cannot put the copy in its place: " + std::strerror(errno);
            return give_up();
        }
        // `temp` now names the old root, whose data files are empty: whatever else it holds
        // (spool files, the lock, scratch) moves over before it goes.
        keep_leftovers(temp, trimmed);
        // Removes the old root this time, not a failed copy, so its false result is not used.
        give_up();
    }
    sync_directory(trimmed.c_str());
    return true;
}

}  // namespace qv
