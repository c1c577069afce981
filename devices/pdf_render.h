#pragma once
// POs as PDF documents, with cairo's PDF surface and Pango for the text (fonts embedded,
// text selectable). Two layouts: `document`, a purchase order on plain paper that reads on
// its own, and `form`, the printed form's text line for line, one page per form feed.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "devices/po_form.h"

namespace qv {

enum class paper_size { a4, letter };
enum class pdf_layout { document, form };

// Receives the PDF's bytes in order; returns false when they could not be written.
using pdf_sink = std::function<bool(const char* data, size_t size)>;

// "a4" / "letter" (any case); false for anything else.
bool parse_paper(const std::string& name, paper_size& paper);
// "document" / "form"; false for anything else.
bool parse_layout(const std::string& name, pdf_layout& layout);
// The paper of the user's locale (LC_PAPER) where it says, else A4.
paper_size locale_paper();
// The paper chosen with --paper, else the locale's.
paper_size chosen_paper();
// The layout chosen for POs with --pdf-layout, else `document`.
pdf_layout chosen_layout();

// The company block: the lines of company.txt in the data root, blank ones at the ends
// dropped; empty when the file is absent.
std::vector<std::string> company_lines();

// What the document layout shows of the buyer, each part only when set.
struct company_block {
    std::vector<std::string> lines;  // the name, then the address
    std::string telephone, email;
    std::string logo;  // a PNG or SVG file, scaled into the block
    std::vector<std::string> bill_to;
    std::string payment_terms;
    std::vector<std::string> note;  // printed under the table
    bool signature = false;         // a signature line at the end
};
// The [company] section of the settings; its name and address from company.txt when the
// settings give no name.
company_block chosen_company();

// The printed byte stream as pages of text, one per form feed. False with `error` set when
// the renderer or the sink failed.
bool render_form_pdf(std::string_view printed, paper_size paper, const pdf_sink& sink, std::string& error);
// The POs in the document layout, each on its own pages.
bool render_document_pdf(const std::vector<po_document>& pos, const company_block& company, paper_size paper,
                         const pdf_sink& sink, std::string& error);
// With a company block of name and address lines only.
bool render_document_pdf(const std::vector<po_document>& pos, const std::vector<std::string>& company, paper_size paper,
                         const pdf_sink& sink, std::string& error);

}  // namespace qv
