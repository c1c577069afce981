/*
 * Turns stored POs into e-mails and passes them to the submission program. load_mail_setup fills
 * the one mail_setup that the other functions read, so it has to succeed before a contact is
 * looked up or a message made. For a print run, mail_pos_once then takes the POs in turn: the
 * ledger decides whether a PO is still to be sent, vendor_contact finds who gets it, make_po_mail
 * builds the message and hand_off_po sends it. mail_target_ready goes through the same loading but
 * sends nothing.
 */
#include "devices/mail_po.h"

#include <climits>
#include <cstdlib>

#include "devices/command_words.h"
#include "devices/mail_hand_off.h"
#include "devices/mail_submit.h"
#include "devices/pdf_canvas.h"
#include "store/settings.h"
#include "store/settings_file.h"
#include "store/storage.h"

namespace qv {

namespace {

// A variable set to an empty string counts as unset, so the fallback is used.
std::string env_or(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

}  // namespace

// The steps fill `setup` one after another and stop at the first failure, so after false it may be
// partly filled and is not to be used.
bool load_mail_setup(mail_setup& setup, const std::string& from, const std::string& sendmail,
                     std::vector<tsv_problem>& problems, std::string& error) {
    // The option, else the settings (their files and QUORVANE_MAIL_FROM).
    setup.from = !from.empty()                   ? from
                 : !setting("mail-from").empty() ? setting("mail-from")
                                                 : env_or("QUORVANE_MAIL_FROM", "");
    std::string why;
    if (setup.from.empty()) {
        error = "no sender address: give --mail-from ADDR (or set mail-from in the settings, or QUORVANE_MAIL_FROM)";
        return false;
    }
    if (!check_address(setup.from, why)) {
        error = "the sender '" + setup.from + "' " + why;
        return false;
    }
    const std::string command = !sendmail.empty()              ? sendmail
                                : !setting("sendmail").empty() ? setting("sendmail")
                                                               : env_or("QUORVANE_SENDMAIL", "sendmail");
    // The command may carry arguments of its own, which stay in front of the two added below:
    // "msmtp -a office" ends as msmtp, -a, office, -t, -oi.
    if (!command_words(command, setup.submit, why)) {
        error = "the submission program '" + command + "': " + why;
        return false;
    }
    // With -t the program takes the recipients from the message's own headers, so no address goes
    // on the command line. With -oi a line holding a single dot does not end the message early.
    setup.submit.push_back("-t");
    setup.submit.push_back("-oi");
    setup.letterhead = chosen_company();
    setup.company = setup.letterhead.lines;
    char real[PATH_MAX];
    // Resolving the root gives one `place` for a directory however its path is written, and so the
    // same Message-IDs; a root that cannot be resolved is used as written. Root /srv/po and first
    // company line Acme give "/srv/po", a newline, "Acme". A change to either part changes
    // `place`.
    setup.place = std::string(realpath(app_settings.root.c_str(), real) ? real : app_settings.root.c_str()) + "\n" +
                  (setup.company.empty() ? "" : setup.company[0]);
    setup.paper = chosen_paper();
    return store().read_contacts(setup.contacts, problems, error);
}

std::string vendor_name(const po_document& po) { return text_of(po.vendor.name); }

// The match is exact and the first one wins. The pointer leads into setup.contacts, so it holds
// only while `setup` lives and that vector is left unchanged.
const contact* vendor_contact(const mail_setup& setup, const po_document& po) {
    const std::string name = vendor_name(po);
    for (const contact& c : setup.contacts)
        if (c.vendor == name) return &c;
    return nullptr;
}

// The PDF is appended to m.pdf, so `m` should come in fresh. Rendering goes first: on failure the
// other fields are still untouched, though m.pdf may already hold some bytes.
bool make_po_mail(const mail_setup& setup, long number, const po_document& po, const std::vector<std::string>& to,
                  const std::string& to_name, po_mail& m, std::string& error) {
    // The renderer delivers the file in pieces. Returning true tells it to go on; false would
    // count as a failed write.
    pdf_sink sink = [&](const char* data, size_t size) {
        m.pdf.append(data, size);
        return true;
    };
    if (!render_document_pdf({po}, setup.letterhead, setup.paper, sink, error)) return false;
    m.from_name = setup.company.empty() ? "" : setup.company[0];
    m.from_address = setup.from;
    m.to = to;
    m.to_name = to_name;
    m.subject = "Purchase order " + std::to_string(number);
    m.body = po_mail_body(po, setup.company, to_name);
    m.message_id = po_message_id(number, setup.place, domain_of(setup.from));
    m.attachment_name = "PO-" + std::to_string(number) + ".pdf";
    return true;
}

bool mail_target_ready(std::string& error) {
    mail_setup setup;
    std::vector<tsv_problem> problems;
    return load_mail_setup(setup, "", "", problems, error);
}

// Failures gather in `error`, joined by "; ", behind any text already there, so the caller should
// pass it empty.
bool mail_pos_once(const std::vector<po_document>& pos, std::string& error) {
    mail_setup setup;
    mail_ledger ledger;
    std::vector<tsv_problem> problems;
    std::vector<std::string> unsound;
    std::vector<long> unsent;
    if (!load_mail_setup(setup, "", "", problems, error) || !load_ledger(ledger, unsound, error)) return false;
    setup.own_session = true;
    bool ok = true;
    for (const po_document& po : pos) {
        // The test asks that the range hold, so a value that fails every comparison, as a NaN
        // does, would be refused before the cast to long. 0 and 999999 both pass.
        if (!(po.posting.pnum >= 0 && po.posting.pnum <= 999999)) {
            error += (error.empty() ? "" : "; ") + std::string("a PO whose number is damaged was not sent");
            ok = false;
            continue;
        }
        const long number = static_cast<long>(po.posting.pnum);
        // A PO mailed before leaves `ok` as it is, so a repeated run can still return true.
        if (is_mailed(ledger, number)) continue;
        const contact* k = vendor_contact(setup, po);
        po_mail m;
        std::string why;
        // The order matters: `k` is tested before it is dereferenced, and the PDF is rendered only
        // for a PO that can go out. The message below asks the same questions in the same order,
        // so `why` is used only when make_po_mail failed.
        if (cut_short(ledger, number) || !k || !make_po_mail(setup, number, po, k->emails, k->name, m, why)) {
            error += (error.empty() ? "" : "; ") + std::string("PO ") + std::to_string(number) + ": " +
                     (cut_short(ledger, number) ? "its hand-off was cut short (see quorvane mail --help)"
                      : !k                      ? "its vendor has no e-mail contact (quorvane contacts set)"
                                                : why);
            ok = false;
            continue;
        }
        const hand_off_result r = hand_off_po(ledger, number, m, setup.submit, why, setup.own_session);
        if (r != hand_off_result::sent)
            error += (error.empty() ? "" : "; ") + std::string("PO ") + std::to_string(number) + ": " + why;
        // This result ends the run at once and the remaining POs are not tried, whereas after any
        // other failed hand-off the loop goes on. Its reason is already in `error`.
        if (r == hand_off_result::unrecorded) return false;
        ok = ok && r == hand_off_result::sent;
    }
    return ok;
}

}  // namespace qv
