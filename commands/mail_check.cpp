/*
 * Goes through the contacts, then the record of mailed POs, then the hand-offs, writing one line
 * for each problem and counting it in the same step. A file that is not stored is passed over
 * without a word, and one that cannot be read costs a single report and does not end the check.
 * The mailed entries are kept in memory because the hand-offs are compared with them, so those two
 * must be read in this order.
 */
#include "commands/mail_check.h"

#include <algorithm>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "commands/contact_rules.h"
#include "store/storage.h"

namespace qv::cmd {

check_counts check_mail_files(FILE* out) {
    check_counts counts;
    // Problems are reported only through here, which keeps the count equal to the number of lines
    // printed.
    auto report = [&](const std::string& where, const std::string& what) {
        ++counts.found;
        std::fprintf(out, "%s: %s\n", where.c_str(), what.c_str());
    };
    std::string error;
    std::vector<std::string> vendors;
    vendor_names(vendors, error);
    const std::set<std::string> on_file(vendors.begin(), vendors.end());

    if (store().mail_stored(mail_kept::contacts)) {
        std::vector<contact> all;
        std::vector<tsv_problem> problems;
        if (!store().read_contacts(all, problems, error)) {
            report(contacts_tsv, error);
        } else {
            ++counts.files;
            for (const tsv_problem& p : problems)
                report(std::string(contacts_tsv) + ": line " + std::to_string(p.line), p.why);
            std::set<std::string> seen;
            for (const contact& k : all) {
                const std::string where = std::string(contacts_tsv) + ": " + k.vendor;
                std::string why;
                if (!on_file.count(k.vendor)) report(where, "not a vendor on file");
                // insert() fails from a vendor's second line on, so three lines for one vendor
                // give two reports.
                if (!seen.insert(k.vendor).second) report(where, "has more than one line");
                if (!check_contact_texts(k.emails, k.name, why)) report(where, why);
            }
        }
    }
    std::vector<mail_entry> mailed;
    std::unordered_set<float> stored;
    bool listed = false;
    for (const mail_kept kept : {mail_kept::mailed, mail_kept::handoffs}) {
        if (!store().mail_stored(kept)) continue;
        const char* relative = kept == mail_kept::mailed ? mailed_tsv : mail_handoff_tsv;
        std::vector<mail_entry> entries;
        std::vector<tsv_problem> problems;
        if (!(kept == mail_kept::mailed ? store().read_mailed(entries, problems, error)
                                        : store().read_handoffs(entries, problems, error))) {
            report(relative, error);
            continue;
        }
        ++counts.files;
        for (const tsv_problem& p : problems) report(std::string(relative) + ": line " + std::to_string(p.line), p.why);
        for (const mail_entry& e : entries) {
            const std::string where = std::string(relative) + ": PO " + std::to_string(e.po);
            if (kept == mail_kept::mailed) {
                // The stored numbers are fetched once, at the first mailed entry. The flag is
                // needed because an empty set could also mean a store without POs.
                if (!listed) {
                    const std::vector<float> numbers = store().stored_pos();
                    stored.insert(numbers.begin(), numbers.end());
                    listed = true;
                }
                // The store gives its PO numbers as floats, so the entry's number is converted the
                // same way before the look-up.
                if (!stored.count(static_cast<float>(e.po))) report(where, "is recorded as mailed but not stored");
                mailed.push_back(e);
            } else if (std::none_of(mailed.begin(), mailed.end(), [&](const mail_entry& m) { return m.po == e.po; })) {
                report(where, "a hand-off begun " + e.when + " was cut short: see quorvane mail --help");
            }
        }
    }
    return counts;
}

}  // namespace qv::cmd
