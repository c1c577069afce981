#include "commands/root_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "commands/data_bytes.h"
#include "commands/import_check.h"
#include "commands/mail_check.h"
#include "commands/records_text.h"
#include "store/paths.h"
#include "store/po_commit.h"
#include "store/records.h"
#include "store/root_swap.h"
#include "store/safe_file.h"
#include "store/settings.h"

namespace qv::cmd {

namespace {

namespace fsys = std::filesystem;

constexpr size_t po_head = sizeof(purchase) + sizeof(struct vendor) + sizeof(ship_to);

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
        counts.repaired += n;
        std::fprintf(out, "%s: repaired: %s (the file as it was is kept as %s)\n", where.c_str(), what.c_str(), kept.c_str());
    }
};

std::string root_path(const std::string& relative) { return app_settings.root + "/" + relative; }

// A name beside `path` that is not taken: NAME.bak, NAME.bak.2, ...
std::string free_bak(const std::string& path) {
    std::string bak = path + ".bak";
    for (int n = 2; fsys::exists(bak); ++n) bak = path + ".bak." + std::to_string(n);
    return bak;
}

bool write_synced(const std::string& path, const std::string& bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && fsync(fd) == 0;
    return close(fd) == 0 && ok;
}

// Keeps the original as NAME.bak, then puts `bytes` in its place by rename; the .bak name.
bool replace_keeping(const std::string& relative, const std::string& original, const std::string& bytes,
                     std::string& kept) {
    const std::string path = root_path(relative);
    kept = free_bak(path);
    const std::string fresh = path + ".new";
    bool ok = write_synced(kept, original) && write_synced(fresh, bytes) && std::rename(fresh.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(fresh.c_str());
    ok = ok && sync_directory_of(path);
    kept = kept.substr(app_settings.root.size() + 1);
    return ok;
}

bool has_lower(const char* text, size_t n) {
    for (size_t i = 0; i < n && text[i]; ++i)
        if (text[i] >= 'a' && text[i] <= 'z') return true;
    return false;
}

// Keys of the records of a kind, in file order (texts read up to their NUL or their end).
std::vector<std::string> keys_of(const std::string& bytes, const record_kind& k, const member& m) {
    std::vector<std::string> keys;
    for (size_t at = 0; at + k.size <= bytes.size(); at += k.size) keys.push_back(key_of(bytes.data() + at, m));
    return keys;
}

// The file whole, counted as read; false (reported) when it cannot be read.
bool read_counted(checker& c, const std::string& relative, std::string& bytes) {
    if (!read_whole(root_path(relative), bytes)) {
        c.report(relative, std::string("cannot be read: ") + std::strerror(errno));
        return false;
    }
    ++c.counts.files;
    return true;
}

void check_record_file(checker& c, const record_kind& k, std::map<std::string, std::string>& files) {
    const std::string relative = k.relative;
    std::string bytes;
    if (!read_counted(c, relative, bytes)) return;
    const std::string original = bytes;
    std::vector<std::string> fixes;
    if (const size_t tail = bytes.size() % k.size) {
        c.report(relative, "a torn tail of " + std::to_string(tail) + " bytes after " +
                               std::to_string(bytes.size() / k.size) + " whole records");
        bytes.resize(bytes.size() - tail);
        fixes.push_back("cut the torn tail of " + std::to_string(tail) + " bytes");
    }
    int unterminated = 0;
    for (size_t at = 0, n = 1; at < bytes.size(); at += k.size, ++n) {
        for (const member& m : k.members) {
            if (m.type != member_type::text) continue;
            char* text = bytes.data() + at + m.offset;
            const std::string where = relative + ": record " + std::to_string(n);
            if (!std::memchr(text, '\0', m.size)) {
                c.report(where, std::string(m.rule->column) + " has no NUL");
                text[m.size - 1] = '\0';
                ++unterminated;
            }
            if (has_lower(text, m.size)) c.report(where, std::string(m.rule->column) + " holds lower case");
        }
    }
    if (unterminated) fixes.push_back("ended " + std::to_string(unterminated) + " text" + (unterminated > 1 ? "s" : "") +
                                      " within their bytes");
    if (k.key >= 0) {
        std::map<std::string, size_t> first;
        const member& m = k.members[static_cast<size_t>(k.key)];
        const auto keys = keys_of(bytes, k, m);
        for (size_t i = 0; i < keys.size(); ++i) {
            auto [at, fresh] = first.emplace(keys[i], i + 1);
            if (!fresh)
                c.report(relative + ": record " + std::to_string(i + 1),
                         std::string(m.rule->column) + " " + keys[i] + " repeats record " + std::to_string(at->second));
        }
    }
    files[k.kind] = bytes;
    if (!c.repair || fixes.empty()) return;
    std::string kept;
    std::string what;
    for (const std::string& f : fixes) what += (what.empty() ? "" : ", ") + f;
    if (replace_keeping(relative, original, bytes, kept)) {
        c.repaired(relative, what, kept, unterminated + (original.size() % k.size ? 1 : 0));
    } else {
        std::fprintf(c.out, "%s: could not be repaired: %s\n", relative.c_str(), std::strerror(errno));
    }
}

// Products name a category and a vendor on file; pending items name a product.
void check_references(checker& c, std::map<std::string, std::string>& files) {
    const record_kind& cats = *find_kind("categories");
    const record_kind& vends = *find_kind("vendors");
    const record_kind& prods = *find_kind("products");
    const record_kind& items = *find_kind("items");
    const auto cat_keys = keys_of(files["categories"], cats, cats.members[0]);
    const auto vend_keys = keys_of(files["vendors"], vends, vends.members[0]);
    const std::set<std::string> categories(cat_keys.begin(), cat_keys.end()), vendors(vend_keys.begin(), vend_keys.end());
    const auto product_categories = keys_of(files["products"], prods, prods.members[0]);
    const auto suppliers = keys_of(files["products"], prods, prods.members[1]);
    const auto codes = keys_of(files["products"], prods, prods.members[2]);
    for (size_t i = 0; i < codes.size(); ++i) {
        const std::string where = std::string(prods.relative) + ": record " + std::to_string(i + 1);
        if (!categories.count(product_categories[i])) c.report(where, "category " + product_categories[i] + " is not on file");
        if (!vendors.count(suppliers[i])) c.report(where, "supplier " + suppliers[i] + " is not a vendor on file");
    }
    const std::set<std::string> products(codes.begin(), codes.end());
    const auto wanted = keys_of(files["items"], items, items.members[2]);
    for (size_t i = 0; i < wanted.size(); ++i)
        if (!products.count(wanted[i]))
            c.report(std::string(items.relative) + ": record " + std::to_string(i + 1), "product " + wanted[i] + " is not on file");
}

bool whole(float f) { return std::isfinite(f) && f == std::floor(f); }

std::string number_text(float f) {
    std::string s;
    append_float(s, f);
    return s;
}

void check_counter(checker& c) {
    std::string bytes;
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

void check_index(checker& c, const char* relative) {
    std::string bytes;
    if (!read_counted(c, relative, bytes)) return;
    const std::string original = bytes;
    const size_t tail = bytes.size() % sizeof(float);
    if (tail) {
        c.report(relative, "a torn tail of " + std::to_string(tail) + " bytes after " +
                               std::to_string(bytes.size() / sizeof(float)) + " whole numbers");
        bytes.resize(bytes.size() - tail);
    }
    for (size_t at = 0; at < bytes.size(); at += sizeof(float)) {
        float n;
        std::memcpy(&n, bytes.data() + at, sizeof n);
        const std::string entry = "entry " + std::to_string(at / sizeof n + 1);
        if (!whole(n) || n < 0) c.report(relative, entry + ", " + number_text(n) + ", is not a PO number");
        else if (!fsys::exists(po_path(n))) c.report(relative, "PO " + number_text(n) + " has no file purch/" + number_text(n) + ".PUR");
    }
    std::string kept;
    if (tail && c.repair) {
        if (replace_keeping(relative, original, bytes, kept)) c.repaired(relative, "cut the torn tail of " + std::to_string(tail) + " bytes", kept);
        else std::fprintf(c.out, "%s: could not be repaired: %s\n", relative, std::strerror(errno));
    }
}

void check_po_files(checker& c) {
    std::error_code ec;
    std::vector<fsys::path> found;
    for (const auto& e : fsys::directory_iterator(root_path("purch"), ec)) found.push_back(e.path());
    if (ec) {
        c.report("purch", "cannot be read: " + ec.message());
        return;
    }
    std::sort(found.begin(), found.end());
    for (const fsys::path& p : found) {
        const std::string name = p.filename().string();
        const std::string relative = "purch/" + name;
        if (p.extension() != ".PUR") continue;
        const std::string stem = p.stem().string();
        if (stem.empty() || !std::all_of(stem.begin(), stem.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) continue;
        std::string bytes;
        if (!read_whole(p.string(), bytes)) {
            c.report(relative, std::string("cannot be read: ") + std::strerror(errno));
            continue;
        }
        ++c.counts.files;
        // An empty file is a generation abandoned before its first record.
        if (bytes.empty()) continue;
        if (bytes.size() < po_head || (bytes.size() - po_head) % sizeof(line)) {
            c.report(relative, std::to_string(bytes.size()) + " bytes, not 309 + 67n");
            if (bytes.size() < sizeof(purchase)) continue;
        }
        purchase head;
        std::memcpy(&head, bytes.data(), sizeof head);
        if (number_text(head.pnum) != stem) c.report(relative, "its header is numbered " + number_text(head.pnum));
    }
}

// The temporary files a killed write leaves beside its final name: FILE.new of a whole-file
// rewrite, FILE.new-XXXXXX of a command's output, .quorvane-pdf-XXXXXX of a PDF job.
bool is_leftover(const fsys::path& p, bool in_purch) {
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
    const std::string place = swap_place(app_settings.root);
    const std::string fresh = fresh_tree_of(place);
    std::error_code ec;
    if (!fsys::exists(fsys::symlink_status(fresh, ec)) || fsys::exists(swap_journal_of(place), ec)) return;
    c.report(fresh, "left over from a restore cut short before it changed anything");
    if (!c.repair) return;
    fsys::remove_all(fresh, ec);
    if (ec) {
        std::fprintf(c.out, "%s: could not be removed: %s\n", fresh.c_str(), ec.message().c_str());
        return;
    }
    ++c.counts.repaired;
    std::fprintf(c.out, "%s: repaired: removed\n", fresh.c_str());
}

// Files an interrupted whole-file rewrite leaves beside the file it was replacing.
void check_leftovers(checker& c) {
    for (const char* dir : {"", "data", "purch"}) {
        std::error_code ec;
        std::vector<fsys::path> found;
        const std::string base = *dir ? root_path(dir) : app_settings.root;
        for (const auto& e : fsys::directory_iterator(base, ec))
            if (e.is_regular_file(ec) && is_leftover(e.path(), std::string(dir) == "purch")) found.push_back(e.path());
        std::sort(found.begin(), found.end());
        for (const fsys::path& p : found) {
            const std::string relative = (*dir ? std::string(dir) + "/" : "") + p.filename().string();
            c.report(relative, "left over from an interrupted write");
            if (!c.repair) continue;
            const std::string bak = free_bak(p.string());
            if (std::rename(p.c_str(), bak.c_str()) == 0 && sync_directory_of(p.string()))
                c.repaired(relative, "set aside", bak.substr(app_settings.root.size() + 1));
            else
                std::fprintf(c.out, "%s: could not be set aside: %s\n", relative.c_str(), std::strerror(errno));
        }
    }
    check_restore_leftover(c);
    if (fsys::exists(root_path(po_commit_dat)))
        c.report(po_commit_dat, "a purchase-order generation was cut short; the program finishes it when it next starts");
}

}  // namespace

check_counts check_root(FILE* out, bool repair) {
    checker c{out, repair, {}};
    for (const char* dir : {"data", "purch"})
        if (!is_directory(root_path(dir))) c.report(dir, "the directory is missing");
    std::map<std::string, std::string> files;
    for (const char* kind : {"categories", "vendors", "products", "ship-to", "items"})
        check_record_file(c, *find_kind(kind), files);
    check_references(c, files);
    check_counter(c);
    check_index(c, porders_idx);
    check_index(c, newpurch_idx);
    check_po_files(c);
    check_leftovers(c);
    const check_counts mail = check_mail_files(out);
    c.counts.found += mail.found;
    c.counts.files += mail.files;
    return c.counts;
}

std::string check_summary(const check_counts& c) {
    const std::string files = " (" + std::to_string(c.files) + " files read)";
    if (c.found == 0) return "no problems found in " + app_settings.root + files;
    std::string s = std::to_string(c.found) + " problem" + (c.found == 1 ? "" : "s") + " found in " + app_settings.root;
    if (c.repaired) s += ", " + std::to_string(c.repaired) + " repaired, " + std::to_string(c.found - c.repaired) + " left";
    return s + files;
}

}  // namespace qv::cmd
