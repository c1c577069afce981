/*
 * Reads the record files, the PO counter, both PO indexes and the PO files under the data root,
 * looks for leftovers of interrupted work, and writes a line for each problem. check_root passes
 * one checker through the steps, which add to its counts. The record files share the keys gathered
 * so far, so their order matters. Repair is confined to torn tails, unterminated texts and
 * leftovers; wrong values are only reported. A mended problem still counts as found, so found less
 * repaired is what remains.
 */
#include "commands/root_check.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/import_check.h"
#include "commands/mail_check.h"
#include "commands/record_judge.h"
#include "commands/records_text.h"
#include "store/records.h"
#include "store/root_files.h"
#include "store/settings.h"
#include "store/storage.h"

namespace qv::cmd {

namespace {

namespace fsys = std::filesystem;

// The bytes before the first line of a PO file. The message in check_po_files spells the layout
// out as 309 + 67n, so a change to these structures must change that text too.
constexpr size_t po_head = sizeof(purchase) + sizeof(struct vendor) + sizeof(ship_to);

// The state shared by all steps: where lines go, whether to mend, and the running counts.
struct checker {
    FILE* out;
    bool repair;
    check_counts counts;

    void report(const std::string& where, const std::string& what) {
        ++counts.found;
        std::fprintf(out, "%s: %s\n", where.c_str(), what.c_str());
    }
    // `n`: how many of the problems reported for the file the repair mends.
    void repaired(const std::string& where, const std::string& what, const std::string& kept, int n = 1) {
        // One repair line can settle several problems: a torn tail and two unterminated texts in
        // one file add 3.
        counts.repaired += n;
        std::fprintf(out, "%s: repaired: %s (the file as it was is kept as %s)\n", where.c_str(), what.c_str(),
                     kept.c_str());
    }
};

// The file's size, counted as read when it can be opened; -1 (reported) when it cannot.
long counted_size(checker& c, const std::string& relative) {
    // A missing file is not told apart from an unreadable one: both are reported with the reason
    // in errno.
    long size;
    bool missing;
    if (!root_files::size_of(relative, size, missing)) {
        c.report(relative, std::string("cannot be read: ") + std::strerror(errno));
        return -1;
    }
    ++c.counts.files;
    return size;
}

// The file whole, counted as read; false (reported) when it cannot be read. For the small files.
bool read_counted(checker& c, const std::string& relative, std::string& bytes) {
    if (!root_files::read(relative, bytes)) {
        c.report(relative, std::string("cannot be read: ") + std::strerror(errno));
        return false;
    }
    ++c.counts.files;
    return true;
}

// Ends every text member of the whole records in `block` within its bytes; how many it ended.
int end_texts(const record_kind& k, char* block, size_t n) {
    // A text with no zero byte loses its last character to one: "ABCDE" filling five bytes becomes
    // "ABCD". A partial record at the end of the block is left alone.
    int ended = 0;
    for (size_t at = 0; at + k.size <= n; at += k.size)
        for (const member& m : k.members)
            if (m.type == member_type::text && !std::memchr(block + at + m.offset, '\0', m.size)) {
                block[at + m.offset + m.size - 1] = '\0';
                ++ended;
            }
    return ended;
}

// The key of record `n` (1 = the first) of a file, its texts ended within their bytes.
std::string key_at(const std::string& relative, const record_kind& k, const member& m, size_t n) {
    // Records count from 1, so record 3 of a 100-byte kind starts at byte 200. After a failed read
    // the buffer is zeroed again, in case part of it was filled.
    std::string record(k.size, '\0');
    if (!root_files::read_at(relative, (n - 1) * k.size, k.size, record.data())) record.assign(k.size, '\0');
    end_texts(k, record.data(), k.size);
    return key_of(record.data(), m);
}

// Judges one record file, then mends what can be mended by a single rewrite. Wrong values and
// repeated keys are never altered, since no correct value could be derived for them.
void check_record_file(checker& c, const record_kind& k, known_keys& keys) {
    const std::string relative = k.relative;
    const long size = counted_size(c, relative);
    if (size < 0) return;
    // With 100-byte records, a file of 1050 bytes has 10 whole records and a tail of 50 bytes.
    const size_t tail = static_cast<size_t>(size) % k.size;
    if (tail)
        c.report(relative, "a torn tail of " + std::to_string(tail) + " bytes after " +
                               std::to_string(static_cast<size_t>(size) / k.size) + " whole records");
    // The keys of just these three kinds are collected; for the others the table is null.
    file_keys* table = std::strcmp(k.kind, "categories") == 0 ? &keys.categories
                       : std::strcmp(k.kind, "vendors") == 0  ? &keys.vendors
                       : std::strcmp(k.kind, "products") == 0 ? &keys.products
                                                              : nullptr;
    const member* key_member = k.key >= 0 ? &k.members[static_cast<size_t>(k.key)] : nullptr;
    judged_file judged;
    // Only whole records are handed over, so the torn tail is never judged as a record. A kind
    // without a key gets no table.
    judge_records(k, static_cast<size_t>(size) / k.size, key_member ? table : nullptr, keys, judged);
    for (const auto& [where, what] : judged.problems) c.report(where, what);
    const int unterminated = judged.unterminated;
    const auto& repeats = judged.repeats;
    // The dereference below relies on repeats being listed only for a kind that has a key.
    for (const auto& [record, earlier] : repeats) {
        const member& m = *key_member;
        // The record is read again only to name its key.
        c.report(relative + ": record " + std::to_string(record), std::string(m.rule->column) + " " +
                                                                      key_at(relative, k, m, record) +
                                                                      " repeats record " + std::to_string(earlier));
    }
    std::vector<std::string> fixes;
    if (tail) fixes.push_back("cut the torn tail of " + std::to_string(tail) + " bytes");
    if (unterminated)
        fixes.push_back("ended " + std::to_string(unterminated) + " text" + (unterminated > 1 ? "s" : "") +
                        " within their bytes");
    if (!c.repair || fixes.empty()) return;
    std::string kept;
    std::string what;
    for (const std::string& f : fixes) what += (what.empty() ? "" : ", ") + f;
    // Returns how many bytes of the block to keep: with 100-byte records, 250 bytes read give 200
    // kept, which drops the tail. The texts are ended in the same pass.
    auto fix = [&k](char* block, size_t got) {
        const size_t whole = got - got % k.size;
        end_texts(k, block, whole);
        return whole;
    };
    if (root_files::replace_keeping(relative, k.size, fix, kept)) {
        c.repaired(relative, what, kept, unterminated + (tail ? 1 : 0));
    } else {
        // The counts stay as they are, so a failed repair leaves its problems among those left.
        std::fprintf(c.out, "%s: could not be repaired: %s\n", relative.c_str(), std::strerror(errno));
    }
}

// Infinity equals its own floor, so the isfinite test has to be there to turn it away.
bool whole(float f) { return std::isfinite(f) && f == std::floor(f); }

std::string number_text(float f) {
    std::string s;
    append_float(s, f);
    return s;
}

// The file holds one raw float. An empty file passes without a report; any other size than a
// float's is reported and not interpreted. A float holds whole numbers exactly up to 16777216, so
// the limit of 999999 loses nothing.
void check_counter(checker& c) {
    std::string bytes;
    const char* const postart_dat = root_files::counter_file();
    if (!read_counted(c, postart_dat, bytes)) return;
    if (bytes.empty()) return;
    float n;
    if (bytes.size() != sizeof n) {
        c.report(postart_dat, std::to_string(bytes.size()) + " bytes, not one number");
        return;
    }
    std::memcpy(&n, bytes.data(), sizeof n);
    if (!whole(n) || n < 0 || n > 999999)
        c.report(postart_dat, "the next PO number " + number_text(n) + " is not a whole number 0 to 999999");
}

// An index is a run of raw floats, one PO number each. Entries that are wrong or whose PO file is
// gone are reported but stay in the file; the repair cuts only a torn tail.
void check_index(checker& c, const char* relative) {
    std::string bytes;
    if (!read_counted(c, relative, bytes)) return;
    const size_t tail = bytes.size() % sizeof(float);
    if (tail) {
        c.report(relative, "a torn tail of " + std::to_string(tail) + " bytes after " +
                               std::to_string(bytes.size() / sizeof(float)) + " whole numbers");
        // Dropped from the copy in memory as well, or the loop's last memcpy would read past the
        // end.
        bytes.resize(bytes.size() - tail);
    }
    for (size_t at = 0; at < bytes.size(); at += sizeof(float)) {
        float n;
        std::memcpy(&n, bytes.data() + at, sizeof n);
        const std::string entry = "entry " + std::to_string(at / sizeof n + 1);
        // Tested first, so that a file name is built only from a whole number that is not
        // negative. Entries count from 1: the float at byte 8 is entry 3.
        if (!whole(n) || n < 0)
            c.report(relative, entry + ", " + number_text(n) + ", is not a PO number");
        else if (!root_files::exists(root_files::po_file(n)))
            c.report(relative, "PO " + number_text(n) + " has no file purch/" + number_text(n) + ".PUR");
    }
    std::string kept;
    if (tail && c.repair) {
        auto cut = [](char*, size_t got) { return got - got % sizeof(float); };
        if (root_files::replace_keeping(relative, sizeof(float), cut, kept))
            c.repaired(relative, "cut the torn tail of " + std::to_string(tail) + " bytes", kept);
        else
            std::fprintf(c.out, "%s: could not be repaired: %s\n", relative, std::strerror(errno));
    }
}

// Compares each PO file's size with the record layout and its name with the number in its header.
// Files whose names are not digits followed by .PUR are passed over without a report, and nothing
// here is repaired.
void check_po_files(checker& c) {
    std::vector<root_files::entry> found;
    std::string error;
    if (!root_files::list("purch", found, error)) {
        c.report("purch", "cannot be read: " + error);
        return;
    }
    for (const root_files::entry& e : found) {
        const fsys::path p = e.name;
        const std::string name = e.name;
        const std::string relative = "purch/" + name;
        if (p.extension() != ".PUR") continue;
        const std::string stem = p.stem().string();
        // all_of is true of an empty range, hence the separate test for an empty stem.
        if (stem.empty() || !std::all_of(stem.begin(), stem.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
            continue;
        std::string bytes;
        if (!root_files::read(relative, bytes)) {
            c.report(relative, std::string("cannot be read: ") + std::strerror(errno));
            continue;
        }
        ++c.counts.files;
        // An empty file is a generation abandoned before its first record.
        if (bytes.empty()) continue;
        // The first test also guards the subtraction, which is unsigned and would wrap round for a
        // short file. Two lines give 309 + 134 = 443 bytes, which passes; 400 bytes leave a
        // remainder of 24 and are reported.
        if (bytes.size() < po_head || (bytes.size() - po_head) % sizeof(line)) {
            c.report(relative, std::to_string(bytes.size()) + " bytes, not 309 + 67n");
            // A file of the wrong size still has its number compared, provided the header itself
            // is all there.
            if (bytes.size() < sizeof(purchase)) continue;
        }
        purchase head;
        std::memcpy(&head, bytes.data(), sizeof head);
        // The number is compared as text with the name, so the name has to be spelled just as
        // number_text writes it.
        if (number_text(head.pnum) != stem) c.report(relative, "its header is numbered " + number_text(head.pnum));
    }
}

// The temporary files a killed write leaves beside its final name: FILE.new of a whole-file
// rewrite, FILE.new-XXXXXX of a command's output, .quorvane-pdf-XXXXXX of a PDF job.
bool is_leftover(const fsys::path& p, bool in_purch) {
    // The random ending is six characters, so ".new-" with its ending makes the 11 counted from
    // the dot: "vendors.new-a1B2c3" matches and "vendors.new.bak" does not. A file called just
    // ".new" is no leftover. In purch only the PDF form counts.
    const std::string name = p.filename().string();
    const std::string pdf = ".quorvane-pdf-";
    if (name.rfind(pdf, 0) == 0) return name.size() == pdf.size() + 6;
    if (in_purch) return false;
    const size_t at = name.rfind(".new");
    return at != std::string::npos && at > 0 &&
           (at + 4 == name.size() || (name.size() == at + 11 && name[at + 4] == '-'));
}

// The new tree of a restore killed before its swap began (no journal) is only a partial copy
// of an archive: the repair removes it.
void check_restore_leftover(checker& c) {
    const std::string fresh = root_files::restore_leftover();
    if (fresh.empty()) return;
    c.report(fresh, "left over from a restore cut short before it changed anything");
    if (!c.repair) return;
    std::string error;
    if (!root_files::remove_restore_leftover(fresh, error)) {
        std::fprintf(c.out, "%s: could not be removed: %s\n", fresh.c_str(), error.c_str());
        return;
    }
    // Counted directly instead of through repaired(), whose line would name a kept copy; this tree
    // is deleted and none exists.
    ++c.counts.repaired;
    std::fprintf(c.out, "%s: repaired: removed\n", fresh.c_str());
}

// Files an interrupted whole-file rewrite leaves beside the file it was replacing.
void check_leftovers(checker& c) {
    // The empty name is the root itself. A listing error is not reported here; check_root has its
    // own report for a missing data or purch directory.
    for (const char* dir : {"", "data", "purch"}) {
        std::vector<root_files::entry> entries;
        std::string error;
        root_files::list(dir, entries, error);
        for (const root_files::entry& e : entries) {
            if (!e.regular || !is_leftover(e.name, std::string(dir) == "purch")) continue;
            const std::string relative = (*dir ? std::string(dir) + "/" : "") + e.name;
            c.report(relative, "left over from an interrupted write");
            if (!c.repair) continue;
            std::string kept;
            if (root_files::set_aside(relative, kept))
                c.repaired(relative, "set aside", kept);
            else
                std::fprintf(c.out, "%s: could not be set aside: %s\n", relative.c_str(), std::strerror(errno));
        }
    }
    check_restore_leftover(c);
    // Reported even when repairing and left in place, because the program needs it at its next
    // start to finish the generation.
    if (root_files::exists(root_files::commit_file()))
        c.report(root_files::commit_file(),
                 "a purchase-order generation was cut short; the program finishes it when it next starts");
}

}  // namespace

// Runs every step whatever the earlier ones found, so one run lists the problems of all the files.
// The root is taken from the settings, which is how a restore has its new tree checked.
check_counts check_root(FILE* out, bool repair) {
    checker c{out, repair, {}};
    for (const char* dir : {"data", "purch"})
        if (!root_files::is_directory(dir)) c.report(dir, "the directory is missing");
    known_keys keys;
    // Each name must be one that find_kind knows, as its result is dereferenced untested.
    // Categories, vendors and products come first, so their keys are collected before the ship-to
    // and items files are judged.
    for (const char* kind : {"categories", "vendors", "products", "ship-to", "items"})
        check_record_file(c, *find_kind(kind), keys);
    // Read only after the loop, because judging any of the five files may still add to it.
    for (const auto& [where, what] : keys.later) c.report(where, what);
    check_counter(c);
    check_index(c, file_name_of(po_list::printed));
    check_index(c, file_name_of(po_list::unprinted));
    check_po_files(c);
    check_leftovers(c);
    // The mail check keeps counts of its own, so they are added here. It is not told about the
    // repair, so it has no repaired count to add.
    const check_counts mail = check_mail_files(out);
    c.counts.found += mail.found;
    c.counts.files += mail.files;
    return c.counts;
}

// With 3 found, 2 repaired and 9 files read, the text is "3 problems found in ROOT, 2 repaired, 1
// left (9 files read)"; without repairs the middle part is dropped.
std::string check_summary(const check_counts& c) {
    const std::string files = " (" + std::to_string(c.files) + " files read)";
    if (c.found == 0) return "no problems found in " + app_settings.root + files;
    std::string s = std::to_string(c.found) + " problem" + (c.found == 1 ? "" : "s") + " found in " + app_settings.root;
    if (c.repaired)
        s += ", " + std::to_string(c.repaired) + " repaired, " + std::to_string(c.found - c.repaired) + " left";
    return s + files;
}

}  // namespace qv::cmd
