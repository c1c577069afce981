// quorvane mail: stored POs sent to their vendors, each as its PDF attached to a short
// message handed to the system's mail submission program, recorded once handed off.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "commands/cli.h"
#include "commands/command.h"
#include "commands/contact_rules.h"
#include "commands/data_bytes.h"
#include "devices/mail_dry_run.h"
#include "devices/mail_hand_off.h"
#include "devices/mail_message.h"
#include "devices/mail_po.h"
#include "devices/pdf_render.h"
#include "store/lock.h"
#include "store/po_files.h"
#include "store/settings.h"
#include "store/storage.h"

namespace qv::cmd {

namespace {

// Printed by run_mail when parse returns -1, before the data root is settled or a lock is taken.
const char help[] =
    "Usage: quorvane mail new|NUMBER|FROM-TO... [--mail-from ADDR] [--to ADDR]...\n"
    "                     [--sendmail COMMAND] [--dry-run[=DIR]] [--paper a4|letter]\n"
    "Send stored POs to their vendors: each as its PDF (as `quorvane po N --pdf` makes it)\n"
    "attached to a short message from the company to the vendor's contact (see\n"
    "`quorvane contacts`), handed to the mail submission program.\n"
    "\n"
    "  new              the POs of the new list not yet mailed\n"
    "  FROM-TO          the stored POs in the range not yet mailed\n"
    "  NUMBER           that PO, sent again if it was mailed before\n"
    "\n"
    "      --mail-from ADDR  the sender's address (else $QUORVANE_MAIL_FROM)\n"
    "      --to ADDR         send to ADDR instead of the vendor's contact (repeatable);\n"
    "                        the PO then counts as mailed (look first with --dry-run)\n"
    "      --sendmail CMD    the submission program, with any options of its own, split into\n"
    "                        words as a shell would but run without one (else\n"
    "                        $QUORVANE_SENDMAIL, else sendmail); -t -oi are added\n"
    "  -n, --dry-run[=DIR]   write the messages instead: to standard output as an mbox, or\n"
    "                        to DIR as PO-NUMBER.eml; nothing is sent or recorded\n"
    "      --record-only     record NUMBER as mailed without sending it (for a hand-off\n"
    "                        cut short that is known to have arrived)\n"
    "      --paper SIZE      a4 or letter (default: the locale's paper, else a4)\n"
    "      --root DIR        the data root (default: ~/purchase)\n"
    "  -h, --help            show this help and exit\n"
    "\n"
    "A PO is recorded in data/mailed.tsv only after the submission program took it (exit\n"
    "status 0). A hand-off cut short (the command ended between handing a PO over and\n"
    "recording it) is listed on every later run and never sent again by itself: check the\n"
    "sent mail, then `quorvane mail NUMBER` sends it again or --record-only records it.\n"
    "Exit status: 0 all sent, 1 a PO skipped (no address, cut short) or not sent, 2 bad usage.\n";

// Values above 255 cannot be mistaken for a one-letter option; --dry-run has no constant here
// because it returns the letter 'n', as -n does.
constexpr int opt_from = 1001, opt_to = 1002, opt_sendmail = 1003, opt_paper = 1004, opt_record = 1005;

// One operand of the command line. A plain NUMBER has both flags false and from equal to to, so
// run_mail walks it with the same loop as a range; when fresh is set the two bounds stay 0 and are
// not used.
struct wanted {
    long from, to;
    bool range, fresh;  // fresh: the word "new"
};

// Filled by parse and only read afterwards. An empty from or sendmail means the option was not
// given, an empty to means the vendor's contact is used, and an empty dry_dir in a dry run means
// standard output.
struct options {
    std::vector<wanted> asked;
    std::string from, sendmail;
    std::vector<std::string> to;
    bool dry_run = false, record_only = false;
    std::string dry_dir;
};

// Digits only, so a sign, a space or an empty text fails, while "0012" gives 12. The limit of
// seven keeps strtol from overflowing and keeps each number exact as the float the store takes:
// 9,999,999 is below 2^24 = 16,777,216.
bool parse_number(const std::string& text, long& n) {
    if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    n = std::strtol(text.c_str(), nullptr, 10);
    return true;
}

// "120-135" gives from 120, to 135 with range set. "120-" and "1-2-3" fail because the part after
// the first dash is not all digits, and "135-120" fails on the final order test.
bool parse_wanted(const std::string& text, wanted& w) {
    w = {0, 0, false, text == "new"};
    if (w.fresh) return true;
    const size_t dash = text.find('-');
    w.range = dash != std::string::npos;
    // The comma expression copies from into to and yields true, so it runs only once the number
    // has parsed.
    if (!w.range) return parse_number(text, w.from) && (w.to = w.from, true);
    return parse_number(text.substr(0, dash), w.from) && parse_number(text.substr(dash + 1), w.to) && w.from <= w.to;
}

// A variable that is set but empty counts as unset.
const char* env_or(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

// Returns 0 to go on, -1 for the help, or else the exit status of a usage error. It checks the
// command line and the sender before run_mail touches the data root.
int parse(cli& c, int argc, char** argv, options& o) {
    static const option longs[] = {{"mail-from", required_argument, nullptr, opt_from},
                                   {"to", required_argument, nullptr, opt_to},
                                   {"sendmail", required_argument, nullptr, opt_sendmail},
                                   {"dry-run", optional_argument, nullptr, 'n'},
                                   {"record-only", no_argument, nullptr, opt_record},
                                   {"paper", required_argument, nullptr, opt_paper},
                                   {"root", required_argument, nullptr, opt_root},
                                   {"help", no_argument, nullptr, opt_help},
                                   {nullptr, 0, nullptr, 0}};
    c.start(argc, argv);
    for (int opt; (opt = getopt_long(argc, argv, "nh", longs, nullptr)) != -1;) {
        // The shared options get the first look. --root has no case below, so it relies on being
        // taken here; otherwise it would end in the usage error.
        if (c.shared_option(opt, optarg)) continue;
        switch (opt) {
        case opt_help: return -1;
        case opt_from: o.from = optarg; break;
        case opt_to: o.to.push_back(optarg); break;
        case opt_sendmail: o.sendmail = optarg; break;
        // getopt_long gives an optional argument only when it is joined with "=". In "--dry-run
        // out" optarg is null and "out" is left as an operand, which parse_wanted then refuses.
        case 'n': o.dry_run = true, o.dry_dir = optarg ? optarg : ""; break;
        case opt_record: o.record_only = true; break;
        case opt_paper: app_settings.paper = optarg; break;
        default: return c.usage_error();
        }
    }
    for (int i = optind; i < argc; ++i) {
        wanted w;
        if (!parse_wanted(argv[i], w)) {
            c.error("'%s' is not new, a PO number or a range FROM-TO", argv[i]);
            return c.usage_error();
        }
        o.asked.push_back(w);
    }
    if (o.asked.empty()) {
        c.error("which POs? (new, a NUMBER or FROM-TO)");
        return c.usage_error();
    }
    // Recording states that one particular message arrived, so each PO has to be named by its
    // number; a dry run records nothing, which contradicts the option.
    if (o.record_only && (o.dry_run || std::any_of(o.asked.begin(), o.asked.end(),
                                                   [](const wanted& w) { return w.range || w.fresh; }))) {
        c.error("--record-only takes PO numbers only, and no --dry-run");
        return c.usage_error();
    }
    // Parsed only to refuse a bad size early: the result is dropped, and the text stays in
    // app_settings.paper.
    paper_size paper;
    if (!app_settings.paper.empty() && !parse_paper(app_settings.paper, paper)) {
        c.error("--paper is a4 or letter, not '%s'", app_settings.paper.c_str());
        return c.usage_error();
    }
    // The option wins over the environment. A sender is required for --dry-run and --record-only
    // too, as the message and the recorded message id are both made with it.
    if (o.from.empty()) o.from = env_or("QUORVANE_MAIL_FROM", "");
    std::string why;
    if (o.from.empty()) {
        c.error("no sender address: give --mail-from ADDR (or set QUORVANE_MAIL_FROM)");
        return c.usage_error();
    }
    if (!o.from.empty() && !check_address(o.from, why)) {
        c.error("--mail-from '%s' %s", o.from.c_str(), why.c_str());
        return c.usage_error();
    }
    for (const std::string& t : o.to)
        if (!check_address(t, why)) {
            c.error("--to '%s' %s", t.c_str(), why.c_str());
            return c.usage_error();
        }
    return 0;
}

// Reads stored PO `number` into `po`: 1 read, 0 not stored, -1 unreadable or not whole
// (`error` says why). The one place this command reads a PO.
int load_po(long number, po_document& po, std::string& error) {
    const float n = static_cast<float>(number);
    const po_read got = store().read_po(n, po);
    // Saved at once, since the calls below, building the place's text among them, may change errno
    // before strerror reads it.
    const int why = errno;
    if (got == po_read::absent) return 0;
    const std::string place = store().po_place(n);
    if (got == po_read::unreadable) {
        error = "cannot read " + place + ": " + std::strerror(why);
        return -1;
    }
    // A read that succeeded can still give a partial PO, so only a complete one returns 1 and can
    // go on to be mailed.
    if (po_complete(po)) return 1;
    error = place + " is " + (po.read_failed ? "unreadable" : "short or damaged");
    return -1;
}

// The numbers of the new list, in its order, whole ones only.
bool new_list(std::vector<long>& numbers, std::string& error) {
    std::vector<float> listed;
    if (!store().read_list(po_list::unprinted, listed)) {
        error = std::string("cannot read the list of new POs (NEWPURCH.IDX): ") + std::strerror(errno);
        return false;
    }
    std::unordered_set<long> seen;
    // The finite and range tests come before the casts because converting a NaN or an out-of-range
    // float to long is undefined. A list of 12, 12.5, 12, 7 gives 12, 7: the fraction is dropped,
    // and the second 12 fails the insert into seen.
    for (const float n : listed)
        if (std::isfinite(n) && n >= 0 && n <= 9999999 && n == std::floor(n) &&
            seen.insert(static_cast<long>(n)).second)
            numbers.push_back(static_cast<long>(n));
    return true;
}

std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) out += (out.empty() ? "" : ", ") + t;
    return out;
}

// One run of the command: what it read once, and how it went.
struct run {
    // The two references are kept, not copied, so the cli and the options must outlive the run.
    // setup and ledger start empty and must be loaded before the first send.
    run(const cli& cl, const options& op) : c(cl), o(op) {}
    const cli& c;
    const options& o;
    mail_setup setup;
    mail_ledger ledger;
    // Each PO adds to at most one of these. In a dry run sent counts messages written; a PO passed
    // over as already mailed, or recorded with --record-only, adds to none.
    int sent = 0, skipped = 0, failed = 0;
    bool stop = false;  // the record could not be written: no more hand-offs

    // In the mbox form nothing but the messages goes to standard output, so that it can be
    // redirected to a file; the line for each PO is printed only when the messages go to a
    // directory.
    bool dry(long number, const po_mail& m) {
        if (o.dry_dir.empty()) {
            const std::string entry = mbox_entry(m);
            if (std::fwrite(entry.data(), 1, entry.size(), stdout) == entry.size()) return true;
            c.error("cannot write the standard output: %s", std::strerror(errno));
            return false;
        }
        const std::string path = o.dry_dir + "/PO-" + std::to_string(number) + ".eml";
        const bool ok = write_message_file(path, m);
        if (!ok)
            c.error("cannot write %s: %s", path.c_str(), std::strerror(errno));
        else
            std::printf("PO %ld: written to %s (to %s)\n", number, path.c_str(), joined(m.to).c_str());
        return ok;
    }

    void hand_off(long number, const po_mail& m) {
        std::string said;
        switch (hand_off_po(ledger, number, m, setup.submit, said)) {
        case hand_off_result::sent:
            ++sent;
            std::printf("PO %ld: mailed to %s\n", number, joined(m.to).c_str());
            // Flushed for each PO, so that the line is out even if the command ends during a later
            // hand-off.
            std::fflush(stdout);
            return;
        // Only this PO failed: stop stays false and the next one is still tried, unlike the
        // unrecorded case below.
        case hand_off_result::not_sent: c.error("PO %ld: not sent: %s", number, said.c_str()); break;
        case hand_off_result::unrecorded:
            c.error("PO %ld: %s", number, said.c_str());
            stop = true;
            break;
        }
        // Reached by both failing cases through their break; the sent case has already returned.
        ++failed;
    }

    // Takes one PO from the ledger checks to its outcome. on_purpose is true for a PO given by its
    // NUMBER, which passes both ledger checks and so can be sent again; POs from "new" or a range
    // do not. Once stop is set, the remaining calls return at once and count nothing: if the
    // record fails at 12 in 10-14, then 13 and 14 appear in no total.
    void send(long number, bool on_purpose) {
        if (stop) return;
        // Silent and uncounted, so repeating a range that is fully mailed still exits with 0.
        if (!on_purpose && is_mailed(ledger, number)) return;
        if (!on_purpose && cut_short(ledger, number)) {
            c.error(
                "PO %ld: its hand-off was cut short, so it may have been sent: check the sent mail, then "
                "'quorvane mail %ld' sends it again or 'quorvane mail %ld --record-only' records it",
                number, number, number);
            ++skipped;
            return;
        }
        po_document po{};
        std::string error;
        int got = load_po(number, po, error);
        if (got <= 0) {
            if (got == 0)
                c.error("no purchase order %ld in %s", number, app_settings.root.c_str());
            else
                c.error("PO %ld: %s", number, error.c_str());
            ++failed;
            return;
        }
        const std::string vendor = vendor_name(po);
        const contact* k = vendor_contact(setup, po);
        std::vector<std::string> to = o.to;
        // Addresses from --to replace the contact's own rather than adding to them. k may be null,
        // when the vendor has no contact.
        if (to.empty() && k) to = k->emails;
        if (to.empty()) {
            c.error("PO %ld: vendor '%s' has no e-mail address; skipped (quorvane contacts set '%s' --email ADDR)",
                    number, vendor.c_str(), vendor.c_str());
            ++skipped;
            return;
        }
        // Placed after the PO is loaded and its addresses are found, since the entry holds both
        // the message id and the recipients, but before the PDF is made, which recording does not
        // need.
        if (o.record_only) {
            const mail_entry entry{number, ledger_time(),
                                   "<" + po_message_id(number, setup.place, domain_of(setup.from)) + ">", joined(to)};
            if (!record_mailed(ledger, entry, error)) {
                c.error("%s", error.c_str());
                ++failed, stop = true;
                return;
            }
            std::printf("PO %ld: recorded as mailed (nothing sent)\n", number);
            return;
        }
        po_mail m;
        // The contact's name is passed only when the message goes to the contact's own addresses;
        // with --to it is empty, as someone else may be reading.
        if (!make_po_mail(setup, number, po, to, o.to.empty() && k ? k->name : "", m, error)) {
            c.error("PO %ld: the PDF could not be made: %s", number, error.c_str());
            ++failed;
            return;
        }
        // The branch comes after the message is made, so a dry run also shows a PDF that cannot be
        // made. A failed write sets stop, ending the output there.
        if (o.dry_run) {
            if (dry(number, m))
                ++sent;
            else
                ++failed, stop = true;
            return;
        }
        hand_off(number, m);
    }
};

}  // namespace

// The order matters: options first, as --root decides the data root; then the lock; then the
// contacts and the ledger; then the POs in the order asked. Failures of single POs are counted and
// the loop goes on, while a failure to set up ends the command.
int run_mail(int argc, char** argv) {
    cli c("mail");
    options o;
    if (int status = parse(c, argc, argv, o)) return status < 0 ? c.print_help(help) : status;
    if (!c.settle_data_root()) return status_problems;
    if (o.dry_run && !o.dry_dir.empty() && !is_directory(o.dry_dir)) {
        c.error("--dry-run=%s: not a directory", o.dry_dir.c_str());
        return status_problems;
    }
    // Taken before the ledger is read, so that another run holding the same lock cannot record a
    // PO between this run's check and its hand-off. A dry run changes no record and goes without
    // it.
    if (!o.dry_run && !c.lock()) return status_locked;
    run r(c, o);
    std::string error;
    std::vector<tsv_problem> contact_problems;
    std::vector<std::string> ledger_problems;
    const bool set_up = load_mail_setup(r.setup, o.from, o.sendmail, contact_problems, error);
    // Reported before the result is tested, so the problems in the contacts file are shown even
    // when the setup failed.
    report_file_problems(mail_kept::contacts, contact_problems);
    if (!set_up) {
        c.error("%s", error.c_str());
        return status_problems;
    }
    if (!load_ledger(r.ledger, ledger_problems, error)) {
        for (const std::string& p : ledger_problems) std::fprintf(stderr, "%s\n", p.c_str());
        c.error("%s", error.c_str());
        return status_problems;
    }
    for (const mail_entry& e : r.ledger.handing)
        c.error("PO %ld: a hand-off begun %s (to %s) was cut short", e.po, e.when.c_str(), e.to.c_str());

    std::unordered_set<float> stored;  // the stored POs, listed once for the ranges
    for (const wanted& w : o.asked) {
        if (w.fresh) {
            std::vector<long> numbers;
            if (!new_list(numbers, error)) {
                c.error("%s", error.c_str());
                return status_problems;
            }
            for (long n : numbers) r.send(n, false);
            continue;
        }
        bool any = false;
        // Filled at the first range and reused by later ones; "new" and plain numbers do not need
        // it.
        if (w.range && stored.empty()) {
            const std::vector<float> numbers = store().stored_pos();
            stored.insert(numbers.begin(), numbers.end());
        }
        // For a plain NUMBER this runs once and skips the stored test, leaving send to report a
        // missing PO. For a range, gaps in the numbering are passed over without a message.
        for (long n = w.from; n <= w.to; ++n) {
            if (w.range && !stored.count(static_cast<float>(n))) continue;
            any = true;
            r.send(n, !w.range);
        }
        // Only a range can get here, as a plain number sets any. A range whose POs are all mailed
        // already does not count as empty.
        if (!any) {
            c.error("no purchase order from %ld to %ld in %s", w.from, w.to, app_settings.root.c_str());
            ++r.failed;
        }
    }
    // Buffered output may fail only when it is flushed, so this catches a full disk that the
    // earlier printf calls did not show.
    if (std::fflush(stdout) != 0) return status_problems;
    // Written to standard error, which keeps it out of an mbox on standard output.
    if (!o.record_only)
        std::fprintf(stderr, "quorvane mail: %d %s, %d skipped, %d not sent\n", r.sent,
                     o.dry_run ? "written" : "mailed", r.skipped, r.failed);
    return r.skipped || r.failed || r.stop ? status_problems : status_ok;
}

}  // namespace qv::cmd
