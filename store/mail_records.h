#pragma once
// What sending POs by mail keeps beside the records: each vendor's contact, the POs handed to
// the mail system, and the marks of hand-offs begun and not known to have ended. The flat
// store keeps each as a small text file of the root (mail_files.h).
#include <string>
#include <vector>

namespace qv {

// Their names in messages (the flat store's files, under the root).
constexpr const char* contacts_tsv = "data/contacts.tsv";
constexpr const char* mailed_tsv = "data/mailed.tsv";
constexpr const char* mail_handoff_tsv = "data/mail-handoff.tsv";

struct contact {
    std::string vendor;               // the vendor's name as on file, in UTF-8
    std::string name;                 // the person to write to; may be empty
    std::vector<std::string> emails;  // one or more addresses
};

// A PO mailed, or a hand-off of one begun.
struct mail_entry {
    long po = 0;
    std::string when;        // UTC, YYYY-MM-DDTHH:MM:SSZ
    std::string message_id;  // with its angle brackets
    std::string to;          // the addresses, ", " between them
};

// A stored entry that could not be read: its line (1 = the heading) and why.
struct tsv_problem {
    int line;
    std::string why;
};

// The texts a stored value may hold: no tab, line end or other control character.
bool fits_tsv(const std::string& text);

}  // namespace qv
