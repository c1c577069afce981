// The table the module quorvane-pdf hands the program.
#include "devices/pdf_module.h"

#include "store/module.h"

// Entries follow the field order of pdf_module. render_document_pdf stands twice, each field's
// type picking its overload. C linkage keeps the symbol's name plain for lookup.
extern "C" __attribute__((visibility("default"))) const void* quorvane_module_table() {
    static const qv::pdf_module table{
        sizeof(qv::pdf_module),    qv::render_form_pdf, qv::render_document_pdf, qv::render_document_pdf,
        qv::render_bar_report_pdf, qv::check_address,   qv::mail_message_bytes,  qv::mbox_entry,
        qv::po_mail_body,          qv::po_message_id,   qv::domain_of,           qv::command_words,
    };
    return &table;
}
