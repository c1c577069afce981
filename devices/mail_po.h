#pragma once
// What sending a stored PO by mail takes beyond the message itself: the sender, the
// submission program, the company, the contacts, and the PO's message made from them. Shared
// by `quorvane mail` and the printer target `mail`.
#include <string>
#include <vector>

#include "devices/mail_message.h"
#include "devices/pdf_render.h"
#include "store/mail_records.h"
#include "store/po_files.h"

namespace qv {

struct mail_setup {
    std::string from;                  // the sender's address
    std::vector<std::string> submit;   // the submission program's words, -t -oi added
    company_block letterhead;          // as the PO documents show it
    std::vector<std::string> company;  // its name and address lines
    std::string place;                 // the root and the company: what the Message-IDs are made of
    paper_size paper = paper_size::a4;
    std::vector<contact> contacts;
    bool own_session = false;  // the submission program kept off the terminal (the screens)
};

// The sender from `from` (else $QUORVANE_MAIL_FROM), the program from `sendmail` (else
// $QUORVANE_SENDMAIL, else sendmail), the company, the contacts and the paper. False with
// `error` when the sender is missing or not an address, the command cannot be split, or the
// contacts cannot be read (`problems` gets their unsound lines, which are left out).
bool load_mail_setup(mail_setup& setup, const std::string& from, const std::string& sendmail,
                     std::vector<tsv_problem>& problems, std::string& error);

// The contact of the PO's vendor, or nullptr.
const contact* vendor_contact(const mail_setup& setup, const po_document& po);
// The vendor's name as the contacts file keys it.
std::string vendor_name(const po_document& po);

// The message of PO `number` to `to`: its document PDF attached. False with `error` when the
// PDF could not be made.
bool make_po_mail(const mail_setup& setup, long number, const po_document& po, const std::vector<std::string>& to,
                  const std::string& to_name, po_mail& mail, std::string& error);

// The printer target `mail`: each PO of a print run sent to its vendor's contact, from
// $QUORVANE_MAIL_FROM through $QUORVANE_SENDMAIL (else sendmail), each once as with
// `quorvane mail new`: POs already mailed are passed over. True only when every PO was sent
// or had been mailed before; a vendor without an address, a hand-off cut short earlier (see
// `quorvane mail --help`) or a failed hand-off makes it false, the others still sent.
// Each false with `error` saying why.
bool mail_target_ready(std::string& error);
bool mail_pos_once(const std::vector<po_document>& pos, std::string& error);

}  // namespace qv
