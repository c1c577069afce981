// The program's side of the module quorvane-pdf: each call loads it on first use. A module
// that cannot be loaded fails the call with the loader's words; the calls that have no way to
// say so throw them (each path reaches one that can first: a render or an address check).
#include <stdexcept>

#include "devices/pdf_module.h"
#include "store/module.h"

namespace qv {

namespace {

const pdf_module* pdf(std::string& error) { return module_table<pdf_module>(pdf_module_name, error); }

const pdf_module& pdf_or_throw() {
    std::string error;
    const pdf_module* m = pdf(error);
    if (!m) throw std::runtime_error(error);
    return *m;
}

}  // namespace

bool render_form_pdf(std::string_view printed, paper_size paper, const pdf_sink& sink, std::string& error) {
    const pdf_module* m = pdf(error);
    return m && m->render_form(printed, paper, sink, error);
}

bool render_document_pdf(const std::vector<po_document>& pos, const company_block& company, paper_size paper,
                         const pdf_sink& sink, std::string& error) {
    const pdf_module* m = pdf(error);
    return m && m->render_document(pos, company, paper, sink, error);
}

bool render_document_pdf(const std::vector<po_document>& pos, const std::vector<std::string>& company, paper_size paper,
                         const pdf_sink& sink, std::string& error) {
    const pdf_module* m = pdf(error);
    return m && m->render_document_lines(pos, company, paper, sink, error);
}

bool render_bar_report_pdf(const bar_report& report, paper_size paper, const pdf_sink& sink, std::string& error) {
    const pdf_module* m = pdf(error);
    return m && m->render_bar_report(report, paper, sink, error);
}

bool check_address(const std::string& text, std::string& why) {
    const pdf_module* m = pdf(why);
    return m && m->check_address(text, why);
}

std::string mail_message_bytes(const po_mail& mail) { return pdf_or_throw().message_bytes(mail); }

std::string mbox_entry(const po_mail& mail) { return pdf_or_throw().mbox_entry(mail); }

std::string po_mail_body(const po_document& po, const std::vector<std::string>& company,
                         const std::string& contact_name) {
    return pdf_or_throw().mail_body(po, company, contact_name);
}

std::string po_message_id(long number, const std::string& place, const std::string& domain) {
    return pdf_or_throw().message_id(number, place, domain);
}

std::string domain_of(const std::string& address) { return pdf_or_throw().domain_of(address); }

bool command_words(const std::string& command, std::vector<std::string>& words, std::string& error) {
    const pdf_module* m = pdf(error);
    return m && m->command_words(command, words, error);
}

}  // namespace qv
