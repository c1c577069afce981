/*
 * Checks vendor contacts and moves them between table files and the store. An import reads the
 * vendors and the stored contacts, tests each row against them, and writes only when no row has a
 * problem, merging the new rows into the full stored list. Vendor names from the file and from the
 * store are both brought to one UTF-8 form, so they can be compared as plain strings. An export
 * writes the stored contacts with the same columns, in a form the import can read back.
 */
#include "commands/contact_rules.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "commands/cli.h"
#include "commands/code_page.h"
#include "commands/data_bytes.h"
#include "commands/import_check.h"
#include "commands/records_text.h"
#include "devices/mail_message.h"
#include "devices/utf8_text.h"
#include "store/records.h"
#include "store/storage.h"

namespace qv::cmd {

// The order matters: import_contacts reads the cells by position, 0 to 2, and export_contacts
// writes them in the same order.
const std::vector<std::string> contact_columns = {"vendor", "name", "email"};

// Appends to `names` without clearing it. The records come in blocks, and the name is cut from
// each at its offset: record i begins at i times the record size.
bool vendor_names(std::vector<std::string>& names, std::string& error) {
    const record_kind& k = *find_kind("vendors");
    return store().read_records(
        record_set::vendors,
        [&](const void* records, size_t count) {
            const char* bytes = static_cast<const char*>(records);
            for (size_t i = 0; i < count; ++i) {
                std::string name;
                append_utf8(name, bytes + i * k.size + k.members[0].offset, k.members[0].size);
                names.push_back(std::move(name));
            }
            return count;
        },
        error);
}

// Takes the typed name through a vendor record and back, so it meets the same conversion and field
// width as a stored name and can equal what vendor_names() gives. `key` is left alone on failure.
bool vendor_key(std::string_view typed, std::string& key, std::string& why) {
    const record_kind& k = *find_kind("vendors");
    std::string bytes;
    if (!to_cp437(typed, bytes, why)) return false;
    std::string record(k.size, '\0');
    if (!store_member(k.members[0], bytes, record.data(), why)) return false;
    // append_utf8 adds to what is there, so an old value has to go first.
    key.clear();
    append_utf8(key, record.data() + k.members[0].offset, k.members[0].size);
    return true;
}

// Stops at the first fault. import_contacts tells a name fault from an address fault by the
// opening words "the contact name", so the messages must keep them.
bool check_contact_texts(const std::vector<std::string>& emails, const std::string& name, std::string& why) {
    if (emails.empty()) {
        why = "no e-mail address";
        return false;
    }
    for (const std::string& e : emails) {
        std::string reason;
        if (!check_address(e, reason)) {
            why = "'" + e + "' " + reason;
            return false;
        }
    }
    if (!is_utf8(name) || !fits_tsv(name)) {
        why = "the contact name must be UTF-8 text without tabs or line ends";
        return false;
    }
    // Counts characters, not bytes, so accented letters cost no more than plain ones: 100 pass,
    // 101 do not. It follows the UTF-8 test, so only valid text is counted.
    if (utf8_characters(name) > 100) {
        why = "the contact name is longer than 100 characters";
        return false;
    }
    return true;
}

bool report_file_problems(mail_kept kept, const std::vector<tsv_problem>& problems) {
    // The store is asked for the place only when there is something to report.
    const std::string place = problems.empty() ? "" : store().mail_place(kept);
    for (const tsv_problem& p : problems) std::fprintf(stderr, "%s:%d: %s\n", place.c_str(), p.line, p.why.c_str());
    return problems.empty();
}

namespace {

// The addresses of a cell: separated by commas (or semicolons, as some spreadsheets write
// lists), blanks around them dropped.
std::vector<std::string> address_list(std::string_view cell) {
    // Empty pieces vanish: "x , ;y" gives x and y. A blank cell gives an empty list, which
    // check_contact_texts() refuses.
    std::vector<std::string> out;
    std::string item;
    auto done = [&] {
        const size_t first = item.find_first_not_of(" \t");
        // Keeps blanks inside an item: in " x y " the first and last letters stand at 1 and 3, so
        // 3 characters are taken.
        if (first != std::string::npos) out.push_back(item.substr(first, item.find_last_not_of(" \t") - first + 1));
        item.clear();
    };
    for (char c : cell) {
        if (c == ',' || c == ';')
            done();
        else
            item.push_back(c);
    }
    // The last item has no separator after it and would otherwise be lost.
    done();
    return out;
}

}  // namespace

// All or nothing: every row is checked before the store is touched, and one problem stops the
// whole import.
int import_contacts(const cli& c, const std::string& file, const std::string& data, table_format format, bool dry_run) {
    std::vector<std::string> vendors;
    std::vector<contact> current;
    std::vector<tsv_problem> stored_problems;
    std::string error;
    if (!vendor_names(vendors, error) || !store().read_contacts(current, stored_problems, error)) {
        c.error("%s", error.c_str());
        return 1;
    }
    // The write below replaces the whole list, and lines that could not be read are not in
    // `current`, so going on would drop them.
    if (!report_file_problems(mail_kept::contacts, stored_problems)) {
        c.error("%s has lines that cannot be read; mend them first (see quorvane check)", contacts_tsv);
        return 1;
    }
    const std::set<std::string> on_file(vendors.begin(), vendors.end());
    std::vector<problem> problems;
    std::vector<contact> rows;
    std::map<std::string, int> first_line;
    read_table(
        data, format, contact_columns,
        [&](input_row& row) {
            contact k;
            std::string why;
            if (!vendor_key(row.values[0], k.vendor, why)) {
                problems.push_back({row.line, "vendor", "'" + std::string(row.values[0]) + "' " + why});
                return;
            }
            // k.vendor is already in the stored form here, so an exact lookup is enough.
            if (!on_file.count(k.vendor)) {
                problems.push_back({row.line, "vendor", "'" + k.vendor + "' is not a vendor on file"});
                return;
            }
            k.name = std::string(row.values[1]);
            const size_t first = k.name.find_first_not_of(' ');
            // Trims blanks at both ends; a name of blanks alone becomes empty.
            k.name = first == std::string::npos ? "" : k.name.substr(first, k.name.find_last_not_of(' ') - first + 1);
            k.emails = address_list(row.values[2]);
            if (!check_contact_texts(k.emails, k.name, why)) {
                problems.push_back({row.line, why.rfind("the contact name", 0) == 0 ? "name" : "email", why});
                return;
            }
            // emplace keeps the earlier entry, so a repeat is reported with the line first
            // accepted. Rows refused above never get here and do not count as a first use.
            auto [at, fresh] = first_line.emplace(k.vendor, row.line);
            if (!fresh) {
                problems.push_back(
                    {row.line, "vendor", "'" + k.vendor + "' repeats line " + std::to_string(at->second)});
                return;
            }
            rows.push_back(std::move(k));
        },
        problems);
    // read_table is handed the same list, so its own findings stop the import as well.
    if (!problems.empty()) {
        report_problems(file, problems);
        c.error("%zu problem%s; nothing was written", problems.size(), problems.size() == 1 ? "" : "s");
        return 1;
    }
    // Placed after all the checks, so a dry run reports the same row problems as a real one.
    if (dry_run) {
        std::printf("%zu contacts checked; nothing written (dry run)\n", rows.size());
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    for (contact& k : rows) {
        // A vendor already stored keeps its place and gets the new contact; others go to the end.
        // Stored contacts that the file does not mention stay as they are.
        bool replaced = false;
        for (contact& old : current)
            if (old.vendor == k.vendor) old = k, replaced = true;
        if (!replaced) current.push_back(k);
    }
    // A table without rows writes nothing and still succeeds, with 0 contacts imported.
    if (!rows.empty() && !store().replace_contacts(current, error)) {
        c.error("%s; nothing was written", error.c_str());
        return 1;
    }
    std::printf("%zu contacts imported\n", rows.size());
    return std::fflush(stdout) == 0 ? 0 : 1;
}

bool export_contacts(const cli& c, table_writer& w) {
    std::vector<contact> all;
    std::vector<tsv_problem> problems;
    std::string error;
    if (!store().read_contacts(all, problems, error)) {
        c.error("%s", error.c_str());
        return false;
    }
    for (const contact& k : all) {
        std::string emails;
        // Joined by commas, which address_list() splits again when the file is imported.
        for (const std::string& e : k.emails) emails += (emails.empty() ? "" : ", ") + e;
        w.row({k.vendor, k.name, emails});
    }
    // Readable contacts are written even when some stored lines are bad; the result is then false,
    // after those lines are listed.
    return report_file_problems(mail_kept::contacts, problems);
}

}  // namespace qv::cmd
