// quorvane contacts: the e-mail addresses POs are sent to, one contact a vendor, kept beside
// the vendor records (which stay as they are).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands/cli.h"
#include "commands/command.h"
#include "commands/contact_rules.h"
#include "commands/data_bytes.h"
#include "store/lock.h"
#include "store/settings.h"
#include "store/storage.h"

namespace qv::cmd {

namespace {

const char help[] =
    "Usage: quorvane contacts set VENDOR --email ADDR [--email ADDR]... [--name NAME]\n"
    "       quorvane contacts remove VENDOR\n"
    "       quorvane contacts list\n"
    "Keep the e-mail addresses that `quorvane mail` sends each vendor's POs to. VENDOR is a\n"
    "vendor's name as on file (any case); ADDR is an address as local-part@domain, without a\n"
    "display name. `set` replaces the vendor's addresses (and, with --name, the name written\n"
    "to); `import contacts FILE` and `export contacts` take and give many at once.\n"
    "\n"
    "  -e, --email ADDR  an address to send to (repeat for more than one)\n"
    "  -n, --name NAME   the person the message is written to\n"
    "      --root DIR    the data root (default: ~/purchase)\n"
    "  -h, --help        show this help and exit\n";

// `name_given` tells an empty --name "" from no --name at all: the first asks for an empty name,
// the second leaves the stored one alone.
struct options {
    std::string action, vendor, name;
    bool name_given = false;
    std::vector<std::string> emails;
};

// Returns 0 to go on, -1 when the help is asked for, and otherwise the exit status of a usage
// error; run_contacts tells the help by the sign.
int parse(cli& c, int argc, char** argv, options& o) {
    static const option longs[] = {{"email", required_argument, nullptr, 'e'},
                                   {"name", required_argument, nullptr, 'n'},
                                   {"root", required_argument, nullptr, opt_root},
                                   {"help", no_argument, nullptr, opt_help},
                                   {nullptr, 0, nullptr, 0}};
    c.start(argc, argv);
    for (int opt; (opt = getopt_long(argc, argv, "e:n:h", longs, nullptr)) != -1;) {
        if (c.shared_option(opt, optarg)) continue;
        switch (opt) {
        case opt_help: return -1;
        case 'e': o.emails.push_back(optarg); break;
        case 'n': o.name = optarg, o.name_given = true; break;
        default: return c.usage_error();
        }
    }
    // glibc's getopt_long moves the words that are no options behind those that are, so `set ACME
    // --email ADDR` leaves "set" and "ACME" from optind on.
    std::vector<std::string> words(argv + optind, argv + argc);
    if (words.empty()) {
        c.error("set, remove or list?");
        return c.usage_error();
    }
    o.action = words[0];
    // An unknown action counts as taking a VENDOR too, but the test below refuses it whatever the
    // number of words.
    const size_t wanted = o.action == "list" ? 1 : 2;
    if ((o.action != "set" && o.action != "remove" && o.action != "list") || words.size() != wanted) {
        // Each format here holds exactly one %s, as the action is the one argument passed to
        // whichever is chosen.
        c.error(o.action == "set" || o.action == "remove" ? "%s takes one VENDOR (quote a name with blanks)"
                : o.action == "list"                      ? "%s takes no argument"
                                                          : "unknown action '%s' (set, remove or list)",
                o.action.c_str());
        return c.usage_error();
    }
    if (wanted == 2) o.vendor = words[1];
    if (o.action != "set" && (!o.emails.empty() || o.name_given)) {
        c.error("--email and --name are for set");
        return c.usage_error();
    }
    return 0;
}

// Only reads, so it takes no lock. The contacts that could be read are printed even when other
// lines of the file could not, and the exit status then tells of those lines.
int list(const cli& c) {
    std::vector<contact> all;
    std::vector<tsv_problem> problems;
    std::vector<std::string> vendors;
    std::string error;
    if (!store().read_contacts(all, problems, error) || !vendor_names(vendors, error)) {
        c.error("%s", error.c_str());
        return status_problems;
    }
    for (const contact& k : all) {
        std::string emails;
        for (const std::string& e : k.emails) emails += (emails.empty() ? "" : ", ") + e;
        // The match is exact, letter case included. A contact whose vendor has left the vendor
        // records is still listed, with a fourth column saying so.
        const bool known = std::find(vendors.begin(), vendors.end(), k.vendor) != vendors.end();
        std::printf("%s\t%s\t%s%s\n", k.vendor.c_str(), k.name.c_str(), emails.c_str(),
                    known ? "" : "\t(not a vendor on file)");
    }
    // Called before the flush and its result kept, so the bad lines are reported even when
    // standard output cannot be written.
    const bool sound = report_file_problems(mail_kept::contacts, problems);
    return std::fflush(stdout) == 0 && sound ? status_ok : status_problems;
}

// Both set and remove read the whole list, alter it in memory and hand all of it back to
// replace_contacts, so every refusal before that call leaves the stored contacts untouched.
int change(const cli& c, const options& o) {
    std::string key, why, error;
    if (!vendor_key(o.vendor, key, why)) {
        c.error("vendor '%s' %s", o.vendor.c_str(), why.c_str());
        return status_problems;
    }
    std::vector<contact> all;
    std::vector<tsv_problem> problems;
    std::vector<std::string> vendors;
    // Taken before the reading, not just before the writing: a change made by another command in
    // between would be lost when the whole list is written back.
    if (!c.lock()) return status_locked;
    if (!store().read_contacts(all, problems, error) || !vendor_names(vendors, error)) {
        c.error("%s", error.c_str());
        return status_problems;
    }
    // `all` lacks the lines that could not be read, so writing it back would drop them; list can
    // go on in this case, a change cannot.
    if (!report_file_problems(mail_kept::contacts, problems)) {
        c.error("%s has lines that cannot be read; mend them first (see quorvane check)", contacts_tsv);
        return status_problems;
    }
    auto at = std::find_if(all.begin(), all.end(), [&](const contact& k) { return k.vendor == key; });
    // Removing does not ask whether the vendor is on file, so a contact that list marks as "not a
    // vendor on file" can still be taken out.
    if (o.action == "remove") {
        if (at == all.end()) {
            c.error("vendor '%s' has no contact", key.c_str());
            return status_problems;
        }
        all.erase(at);
    } else {
        if (std::find(vendors.begin(), vendors.end(), key) == vendors.end()) {
            c.error("'%s' is not a vendor on file (add it on the vendor screen or with quorvane import vendors)",
                    key.c_str());
            return status_problems;
        }
        if (o.emails.empty() && at == all.end()) {
            c.error("vendor '%s' has no contact yet: give --email ADDR", key.c_str());
            return status_problems;
        }
        // Starts from the stored contact, so what is not given stays: with addresses A and B and
        // the name ANN on file, `--email C` leaves C alone as the address and ANN as the name.
        contact k = at == all.end() ? contact{key, "", {}} : *at;
        if (!o.emails.empty()) k.emails = o.emails;
        if (o.name_given) k.name = o.name;
        // The merged contact is checked, not just the new parts, so a stored text that breaks the
        // rules is refused here as well.
        if (!check_contact_texts(k.emails, k.name, why)) {
            c.error("%s", why.c_str());
            return status_problems;
        }
        if (at == all.end())
            all.push_back(k);
        else
            *at = k;
    }
    if (!store().replace_contacts(all, error)) {
        c.error("%s; nothing was changed", error.c_str());
        return status_problems;
    }
    std::printf("%s: contact %s\n", key.c_str(), o.action == "remove" ? "removed" : "set");
    // The contact is already stored at this point; a failed flush changes the exit status only.
    return std::fflush(stdout) == 0 ? status_ok : status_problems;
}

}  // namespace

int run_contacts(int argc, char** argv) {
    cli c("contacts");
    options o;
    if (int status = parse(c, argc, argv, o)) return status < 0 ? c.print_help(help) : status;
    if (!c.settle_data_root()) return status_problems;
    return o.action == "list" ? list(c) : change(c, o);
}

}  // namespace qv::cmd
