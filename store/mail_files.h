#pragma once
// The files of the root that sending POs by mail keeps, UTF-8 text with tab-separated
// columns and a heading line, so a colleague can open them in a spreadsheet:
//   data/contacts.tsv      vendor, contact name, e-mail addresses (", " between them)
//   data/mailed.tsv        the POs handed to the mail system: number, time, Message-ID, to
//   data/mail-handoff.tsv  the hand-offs begun and not known to have ended, same columns
// Each is rewritten whole beside itself and renamed; a missing file holds nothing. These are
// the flat store's own routines: the rest of the program goes through storage.h.
#include <string>
#include <vector>

#include "store/mail_records.h"

namespace qv {

// False with `error` when the file exists and cannot be read; lines that are not sound are
// left out and listed in `problems`.
bool read_contacts(std::vector<contact>& out, std::vector<tsv_problem>& problems, std::string& error);
bool read_mail_entries(const char* relative, std::vector<mail_entry>& out, std::vector<tsv_problem>& problems,
                       std::string& error);

// Rewrite the file whole with these entries; false with `error`, the old file kept.
bool write_contacts(const std::vector<contact>& all, std::string& error);
bool write_mail_entries(const char* relative, const std::vector<mail_entry>& all, std::string& error);

}  // namespace qv
