#pragma once
// A PO as an e-mail: a short plain-text message with the PO's PDF attached, built with GMime,
// and the checks of the addresses it goes to.
#include <string>
#include <vector>

#include "store/po_files.h"

namespace qv {

// True when `text` is one bare address as RFC 5322 writes it (local-part@domain, in
// ASCII, without a display name, angle brackets or comments), as GMime reads it strictly.
// A comma inside a quoted local part is refused too: lists are written with commas.
bool check_address(const std::string& text, std::string& why);

struct po_mail {
    std::string from_name;  // the company; may be empty
    std::string from_address;
    std::string to_name;  // the contact; may be empty
    std::vector<std::string> to;
    std::string subject;
    std::string body;        // UTF-8, line ends as '\n'
    std::string message_id;  // without angle brackets
    std::string attachment_name;
    std::string pdf;
};

// The whole message (headers, text, the PDF in base64), line ends as '\n'.
std::string mail_message_bytes(const po_mail& mail);

// The message as one entry of an mbox file: a "From " line, the message with its lines that
// begin "From " escaped, a blank line.
std::string mbox_entry(const po_mail& mail);

// The text of the message: the PO's number, dates, ship-to, totals and the company.
std::string po_mail_body(const po_document& po, const std::vector<std::string>& company,
                         const std::string& contact_name);

// The PO's Message-ID (without brackets): the same for the same PO number, `place` (what
// tells one office's POs from another's) and sender domain, whenever it is made.
std::string po_message_id(long number, const std::string& place, const std::string& domain);

// The part of an address after its last '@'.
std::string domain_of(const std::string& address);

}  // namespace qv
