/*
 * Keeps a PO from being mailed twice by storing a mark before its message is handed over and a
 * record after, then taking the mark off. load_ledger reads both into a mail_ledger, which
 * is_mailed and cut_short consult. hand_off_po and record_mailed change the store first and the
 * ledger after it, so the ledger never claims what was not stored. A run that ends between mark
 * and record leaves the mark, and the PO then shows as cut short.
 */
#include "devices/mail_hand_off.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "devices/mail_submit.h"
#include "store/fault.h"
#include "store/storage.h"

namespace qv {

namespace {

bool listed(const std::vector<mail_entry>& entries, long po) {
    return std::any_of(entries.begin(), entries.end(), [&](const mail_entry& e) { return e.po == po; });
}

void drop(std::vector<mail_entry>& entries, long po) {
    std::erase_if(entries, [&](const mail_entry& e) { return e.po == po; });
}

std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) out += (out.empty() ? "" : ", ") + t;
    return out;
}

}  // namespace

bool load_ledger(mail_ledger& ledger, std::vector<std::string>& problems, std::string& error) {
    std::vector<mail_entry> mailed;
    // The bad lines of both files are gathered before the ledger is refused, so the user sees them
    // all at once.
    for (const mail_kept kept : {mail_kept::mailed, mail_kept::handoffs}) {
        std::vector<tsv_problem> bad;
        const bool read = kept == mail_kept::mailed ? store().read_mailed(mailed, bad, error)
                                                    : store().read_handoffs(ledger.handing, bad, error);
        if (!read) return false;
        const char* name = kept == mail_kept::mailed ? mailed_tsv : mail_handoff_tsv;
        for (const tsv_problem& p : bad)
            problems.push_back(std::string(name) + ":" + std::to_string(p.line) + ": " + p.why);
    }
    for (const mail_entry& e : mailed) ledger.recorded.insert(e.po);
    // A PO both marked and recorded was mailed, so its mark is stale. It is dropped from memory
    // here; the stored mark is not touched.
    std::erase_if(ledger.handing, [&](const mail_entry& e) { return ledger.recorded.count(e.po) > 0; });
    if (problems.empty()) return true;
    error = "the record of mailed POs has lines that cannot be read; mend them first (see quorvane check)";
    return false;
}

bool is_mailed(const mail_ledger& ledger, long po) { return ledger.recorded.count(po) > 0; }
bool cut_short(const mail_ledger& ledger, long po) { return listed(ledger.handing, po); }

std::string ledger_time() {
    char text[32];
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

hand_off_result hand_off_po(mail_ledger& ledger, long po, const po_mail& mail, const std::vector<std::string>& submit,
                            std::string& said, bool own_session) {
    // Made once, so the mark and the record carry the same time, message id and addresses.
    const mail_entry entry{po, ledger_time(), "<" + mail.message_id + ">", joined(mail.to)};
    // The mark must be stored before the message can leave; when that fails, nothing has been
    // sent.
    if (!store().mark_handoff(entry, said)) return hand_off_result::unrecorded;
    // A PO cut short earlier may be handed off again; dropping its old entry first keeps it listed
    // once.
    drop(ledger.handing, po);
    ledger.handing.push_back(entry);
    fault::reached("mail.marked");

    const submit_outcome out = submit_message(submit, mail_message_bytes(mail), own_session);
    // An exit status of 0 is not enough: a program that did not take the whole message counts as
    // failed too.
    if (!out.started || out.status != 0 || !out.fed) {
        if (!out.started)
            said = "cannot start " + submit[0] + ": " + std::strerror(out.error);
        else if (out.status != 0)
            said = submit[0] + " ended with status " + std::to_string(out.status) +
                   (out.output.empty() ? "" : ": " + out.output);
        else
            said = submit[0] + " did not read the whole message";
        std::string error;
        // With the mark still stored, the PO would look cut short on the next load, so the caller
        // is told to stop, and the ledger keeps the entry.
        if (!store().clear_handoff(po, error)) {
            said += "; " + error;
            return hand_off_result::unrecorded;
        }
        drop(ledger.handing, po);
        return hand_off_result::not_sent;
    }
    fault::reached("mail.handed_off");
    // The message is already out here. The mark stays in the store and in `handing`, so the PO is
    // not taken for one never tried.
    if (!store().record_mailed(entry, said)) {
        said = "handed to " + submit[0] + " but not recorded (" + said + "); the next run names it as cut short";
        return hand_off_result::unrecorded;
    }
    ledger.recorded.insert(po);
    fault::reached("mail.recorded");
    // A mark left on a recorded PO is dropped when the ledger is next read.
    drop(ledger.handing, po);
    // The result is not looked at: the PO is sent and recorded either way.
    std::string error;
    store().clear_handoff(po, error);
    return hand_off_result::sent;
}

// Recorded before the mark is cleared, so a failure between the two leaves the PO known as mailed.
// False can therefore also mean that only the mark could not be removed.
bool record_mailed(mail_ledger& ledger, const mail_entry& entry, std::string& error) {
    if (!store().record_mailed(entry, error)) return false;
    ledger.recorded.insert(entry.po);
    drop(ledger.handing, entry.po);
    return store().clear_handoff(entry.po, error);
}

}  // namespace qv
