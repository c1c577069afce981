#include "commands/mail_check.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "commands/contact_rules.h"
#include "store/mail_files.h"
#include "store/paths.h"

namespace qv::cmd {

namespace {

bool exists(const char* relative) {
    struct stat st;
    return stat(data_path(relative).c_str(), &st) == 0;
}

}  // namespace

check_counts check_mail_files(FILE* out) {
    check_counts counts;
    auto report = [&](const std::string& where, const std::string& what) {
        ++counts.found;
        std::fprintf(out, "%s: %s\n", where.c_str(), what.c_str());
    };
    std::string error;
    std::vector<std::string> vendors;
    vendor_names(vendors, error);
    const std::set<std::string> on_file(vendors.begin(), vendors.end());

    if (exists(contacts_tsv)) {
        std::vector<contact> all;
        std::vector<tsv_problem> problems;
        if (!read_contacts(all, problems, error)) {
            report(contacts_tsv, error);
        } else {
            ++counts.files;
            for (const tsv_problem& p : problems) report(std::string(contacts_tsv) + ": line " + std::to_string(p.line), p.why);
            std::set<std::string> seen;
            for (const contact& k : all) {
                const std::string where = std::string(contacts_tsv) + ": " + k.vendor;
                std::string why;
                if (!on_file.count(k.vendor)) report(where, "not a vendor on file");
                if (!seen.insert(k.vendor).second) report(where, "has more than one line");
                if (!check_contact_texts(k.emails, k.name, why)) report(where, why);
            }
        }
    }
    std::vector<mail_entry> mailed;
    for (const char* relative : {mailed_tsv, mail_handoff_tsv}) {
        if (!exists(relative)) continue;
        std::vector<mail_entry> entries;
        std::vector<tsv_problem> problems;
        if (!read_mail_entries(relative, entries, problems, error)) {
            report(relative, error);
            continue;
        }
        ++counts.files;
        for (const tsv_problem& p : problems) report(std::string(relative) + ": line " + std::to_string(p.line), p.why);
        for (const mail_entry& e : entries) {
            const std::string where = std::string(relative) + ": PO " + std::to_string(e.po);
            if (std::string(relative) == mailed_tsv) {
                struct stat st;
                if (stat(po_path(static_cast<float>(e.po)).c_str(), &st) != 0) report(where, "is recorded as mailed but not stored");
                mailed.push_back(e);
            } else if (std::none_of(mailed.begin(), mailed.end(), [&](const mail_entry& m) { return m.po == e.po; })) {
                report(where, "a hand-off begun " + e.when + " was cut short: see quorvane mail --help");
            }
        }
    }
    return counts;
}

}  // namespace qv::cmd
