#pragma once
// The module quorvane-pdf: the PDF renderer (cairo, Pango, librsvg), the mail message that
// carries a PDF (GMime) and the splitting of a printer's command into words (GLib). The program calls it through this
// table, loaded on first use.
#include <string>
#include <string_view>
#include <vector>

#include "devices/command_words.h"
#include "devices/mail_message.h"
#include "devices/pdf_bar_report.h"
#include "devices/pdf_render.h"

namespace qv {

constexpr const char* pdf_module_name = "quorvane-pdf";

struct pdf_module {
    unsigned size;  // sizeof(pdf_module) where it was built
    bool (*render_form)(std::string_view, paper_size, const pdf_sink&, std::string&);
    bool (*render_document)(const std::vector<po_document>&, const company_block&, paper_size, const pdf_sink&,
                            std::string&);
    bool (*render_document_lines)(const std::vector<po_document>&, const std::vector<std::string>&, paper_size,
                                  const pdf_sink&, std::string&);
    bool (*render_bar_report)(const bar_report&, paper_size, const pdf_sink&, std::string&);
    bool (*check_address)(const std::string&, std::string&);
    std::string (*message_bytes)(const po_mail&);
    std::string (*mbox_entry)(const po_mail&);
    std::string (*mail_body)(const po_document&, const std::vector<std::string>&, const std::string&);
    std::string (*message_id)(long, const std::string&, const std::string&);
    std::string (*domain_of)(const std::string&);
    bool (*command_words)(const std::string&, std::vector<std::string>&, std::string&);
};

}  // namespace qv
