#pragma once
// Each PO handed to the mail system once: the record of mailed POs and the marks of the
// hand-offs under way, and the one routine that hands a PO's message over between them.
#include <string>
#include <unordered_set>
#include <vector>

#include "devices/mail_message.h"
#include "store/mail_records.h"

namespace qv {

struct mail_ledger {
    std::vector<mail_entry> handing;    // the hand-offs begun, not known to have ended
    std::unordered_set<long> recorded;  // the numbers of the POs recorded as mailed
};

// Reads both records through the store; marks of POs that are recorded (a run that ended before taking its mark
// off) are dropped. False with `error` when a file cannot be read or has lines that are not
// sound (listed in `problems` with the place's name): such a record could send a PO twice.
bool load_ledger(mail_ledger& ledger, std::vector<std::string>& problems, std::string& error);

bool is_mailed(const mail_ledger& ledger, long po);
bool cut_short(const mail_ledger& ledger, long po);

enum class hand_off_result {
    sent,        // taken by the submission program and recorded
    not_sent,    // the program failed or could not start; nothing recorded
    unrecorded,  // a file of the ledger could not be written: stop handing off
};

// Marks the PO, pipes the message to `submit` (argv), and records the PO once the program
// exits 0, then takes the mark off. `said` gets the reason when it was not sent.
// `own_session`: see submit_message.
hand_off_result hand_off_po(mail_ledger& ledger, long po, const po_mail& mail, const std::vector<std::string>& submit,
                            std::string& said, bool own_session = false);

// Records the PO as mailed without sending it (a cut-short hand-off known to have arrived).
bool record_mailed(mail_ledger& ledger, const mail_entry& entry, std::string& error);

// The time now as the ledger writes it: UTC, YYYY-MM-DDTHH:MM:SSZ.
std::string ledger_time();

}  // namespace qv
