#pragma once
// The files of the root that sending POs by mail keeps, UTF-8 text with tab-separated
// columns and a heading line, so a colleague can open them in a spreadsheet:
//   data/contacts.tsv      vendor, contact name, e-mail addresses (", " between them)
//   data/mailed.tsv        the POs handed to the mail system: number, time, Message-ID, to
//   data/mail-handoff.tsv  the hand-offs begun and not known to have ended, same columns
// Each is rewritten whole beside itself and renamed; a missing file holds nothing.
#include <string>
#include <vector>

namespace qv {

constexpr const char* contacts_tsv = "data/contacts.tsv";
constexpr const char* mailed_tsv = "data/mailed.tsv";
constexpr const char* mail_handoff_tsv = "data/mail-handoff.tsv";

struct contact {
    std::string vendor;               // the vendor's name as on file, in UTF-8
    std::string name;                 // the person to write to; may be empty
    std::vector<std::string> emails;  // one or more addresses
};

struct mail_entry {
    long po = 0;
    std::string when;        // UTC, YYYY-MM-DDTHH:MM:SSZ
    std::string message_id;  // with its angle brackets
    std::string to;          // the addresses, ", " between them
};

// A line of one of the files that could not be read: its number (1 = the heading) and why.
struct tsv_problem {
    int line;
    std::string why;
};

// False with `error` when the file exists and cannot be read; lines that are not sound are
// left out and listed in `problems`.
bool read_contacts(std::vector<contact>& out, std::vector<tsv_problem>& problems, std::string& error);
bool read_mail_entries(const char* relative, std::vector<mail_entry>& out, std::vector<tsv_problem>& problems,
                       std::string& error);

// Rewrite the file whole with these entries; false with `error`, the old file kept.
bool write_contacts(const std::vector<contact>& all, std::string& error);
bool write_mail_entries(const char* relative, const std::vector<mail_entry>& all, std::string& error);

// The texts a stored value may hold: no tab, line end or other control character.
bool fits_tsv(const std::string& text);

}  // namespace qv
