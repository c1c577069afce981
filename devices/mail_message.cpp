/*
 * Makes the mail of a purchase order with GMime. build() turns a po_mail into a message of a text
 * part and a PDF attachment, and written() encodes it and writes it to memory. mail_message_bytes
 * returns that as it is, while mbox_entry adds what a mailbox file needs around it. The remaining
 * functions check addresses and make the body text and message id that go into a po_mail.
 */
#include "devices/mail_message.h"

#include <gmime/gmime.h>

#include <mutex>

#include "devices/pdf_canvas.h"
#include "devices/po_form.h"

namespace qv {

namespace {

// GMime must be initialised before its other calls. call_once makes a second thread wait until
// that is done.
void start_gmime() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// Owns a GObject reference.
template <class T>
struct held {
    T* p;
    // Takes over the caller's reference without adding one; null is allowed.
    explicit held(T* object) : p(object) {}
    ~held() {
        if (p) g_object_unref(p);
    }
    // A copy would release the same reference twice.
    held(const held&) = delete;
    held& operator=(const held&) = delete;
};

// The caller owns the message returned; written() puts it in a `held`.
GMimeMessage* build(const po_mail& m) {
    GMimeMessage* message = g_mime_message_new(TRUE);
    g_mime_message_add_mailbox(message, GMIME_ADDRESS_TYPE_FROM, m.from_name.c_str(), m.from_address.c_str());
    // Only the first recipient gets to_name; the others appear as bare addresses.
    for (size_t i = 0; i < m.to.size(); ++i)
        g_mime_message_add_mailbox(message, GMIME_ADDRESS_TYPE_TO, i == 0 ? m.to_name.c_str() : "", m.to[i].c_str());
    g_mime_message_set_subject(message, m.subject.c_str(), "utf-8");
    // The id is given without angle brackets, which GMime adds itself; hand_off_po adds them for
    // the ledger.
    g_mime_message_set_message_id(message, m.message_id.c_str());
    GDateTime* now = g_date_time_new_now_local();
    g_mime_message_set_date(message, now);
    g_date_time_unref(now);

    // The multipart and the message take references of their own to what is added, so these
    // holders can let go when the function ends.
    held<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
    held<GMimeTextPart> text(g_mime_text_part_new_with_subtype("plain"));
    g_mime_text_part_set_text(text.p, m.body.c_str());
    g_mime_multipart_add(mixed.p, GMIME_OBJECT(text.p));

    held<GMimePart> pdf(g_mime_part_new_with_type("application", "pdf"));
    g_mime_part_set_filename(pdf.p, m.attachment_name.c_str());
    held<GMimeStream> bytes(g_mime_stream_mem_new_with_buffer(m.pdf.data(), m.pdf.size()));
    // DEFAULT says the bytes are raw, not yet encoded; base64 is applied when the message is
    // written, as set below.
    held<GMimeDataWrapper> content(g_mime_data_wrapper_new_with_stream(bytes.p, GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(pdf.p, content.p);
    g_mime_part_set_content_encoding(pdf.p, GMIME_CONTENT_ENCODING_BASE64);
    g_mime_multipart_add(mixed.p, GMIME_OBJECT(pdf.p));

    g_mime_message_set_mime_part(message, GMIME_OBJECT(mixed.p));
    return message;
}

std::string written(const po_mail& m, bool escape_from) {
    start_gmime();
    held<GMimeMessage> message(build(m));
    // 7-bit clean, so that no server on the way has to convert it.
    g_mime_object_encode(GMIME_OBJECT(message.p), GMIME_ENCODING_CONSTRAINT_7BIT);
    held<GMimeStream> out(g_mime_stream_mem_new());
    GMimeStream* target = out.p;
    held<GMimeStream> filtered(nullptr);
    if (escape_from) {
        // A body line starting with "From " would read as the start of a new mbox message, so the
        // filter writes it as ">From ".
        filtered.p = g_mime_stream_filter_new(out.p);
        held<GMimeFilter> filter(g_mime_filter_from_new(GMIME_FILTER_FROM_MODE_ESCAPE));
        g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered.p), filter.p);
        target = filtered.p;
    }
    GMimeFormatOptions* format = g_mime_format_options_clone(nullptr);
    g_mime_format_options_set_newline_format(format, GMIME_NEWLINE_FORMAT_UNIX);
    g_mime_object_write_to_stream(GMIME_OBJECT(message.p), format, target);
    g_mime_format_options_free(format);
    // The filter may hold bytes back until flushed; reading the array earlier could miss the end
    // of the message.
    g_mime_stream_flush(target);
    // The array belongs to the memory stream, so its bytes are copied out before `out` is
    // released.
    GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.p));
    return std::string(reinterpret_cast<const char*>(array->data), array->len);
}

}  // namespace

bool check_address(const std::string& text, std::string& why) {
    start_gmime();
    // The general reason is set first and replaced where a closer one is known. It stays set on
    // success too, so `why` is to be read only after false.
    why = "is not an e-mail address (local-part@domain)";
    if (text.empty()) {
        why = "is empty";
        return false;
    }
    // A quoted local part may hold blanks; nothing else outside printable ASCII.
    for (char c : text)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) >= 127) {
            why = "holds a character outside ASCII (write an international domain in its xn-- form)";
            return false;
        }
    if (text.find(',') != std::string::npos) {
        why = "holds a comma: give each address on its own";
        return false;
    }
    GMimeParserOptions* options = g_mime_parser_options_new();
    // Strict mode makes GMime refuse malformed addresses that it would otherwise try to repair.
    g_mime_parser_options_set_address_compliance_mode(options, GMIME_RFC_COMPLIANCE_STRICT);
    InternetAddressList* list = internet_address_list_parse(options, text.c_str());
    g_mime_parser_options_free(options);
    bool ok = false;
    if (list && internet_address_list_length(list) == 1) {
        InternetAddress* a = internet_address_list_get_address(list, 0);
        if (INTERNET_ADDRESS_IS_MAILBOX(a)) {
            // `at` is the index of the @, and the test below wants text on both sides of it: "a@"
            // has at 1 and size 2, so 1 + 1 < 2 fails.
            auto* box = INTERNET_ADDRESS_MAILBOX(a);
            const char* name = internet_address_get_name(a);
            const char* addr = internet_address_mailbox_get_addr(box);
            // What GMime read must be the text itself: no brackets, comments or trailing dots
            // it would quietly drop.
            ok = (!name || !*name) && addr && text == addr && box->at > 0 &&
                 static_cast<size_t>(box->at) + 1 < text.size();
        }
    }
    // The address and its strings belong to the list, so this one release covers them.
    if (list) g_object_unref(list);
    return ok;
}

std::string mail_message_bytes(const po_mail& mail) { return written(mail, false); }

// An mbox entry is a "From " line with the sender and the UTC time, the message, and a blank line
// that parts it from the next. The newline is added first when the message lacks one, or that last
// line would not be blank.
std::string mbox_entry(const po_mail& mail) {
    GDateTime* now = g_date_time_new_now_utc();
    gchar* stamp = g_date_time_format(now, "%a %b %e %H:%M:%S %Y");
    std::string out = "From " + mail.from_address + " " + stamp + "\n";
    g_free(stamp);
    g_date_time_unref(now);
    out += written(mail, true);
    if (!out.empty() && out.back() != '\n') out += '\n';
    return out + "\n";
}

std::string po_mail_body(const po_document& po, const std::vector<std::string>& company,
                         const std::string& contact_name) {
    const purchase& p = po.posting;
    const ship_to& s = po.ship;
    const po_totals t = totals_of(po);
    char cost[48];
    std::string number = po_number_text(p.pnum);
    std::string out = contact_name.empty() ? "Hello,\n\n" : "Dear " + contact_name + ",\n\n";
    // The file name is spelled out here, while the attachment takes its own from attachment_name;
    // the two have to agree.
    out += "Please find attached our purchase order " + number + " (PO-" + number + ".pdf).\n\n";
    out += "  Purchase order: " + number + "\n";
    out += "  Order date:     " + po_date_text(po, p.omon, p.oday, p.oyear) + "\n";
    out += "  Ship by:        " + po_date_text(po, p.smon, p.sday, p.syear) + "\n";
    if (*p.originate) out += "  Ordered by:     " + text_of(p.originate) + "\n";
    // Each count chooses its own word: 1 and 5 give "(1 item, 5 pieces)".
    out += "  Total cost:     $" + std::string(money_text(t.cost, cost)) + " (" + std::to_string(t.items) +
           (t.items == 1 ? " item, " : " items, ") + std::to_string(t.pieces) +
           (t.pieces == 1 ? " piece)\n" : " pieces)\n");
    out += "\nShip to:\n";
    // Empty lines are left out, so an address without a street leaves no gap.
    for (std::string l : {text_of(s.sname), text_of(s.sstreet), text_of(place_text(s.scity, s.sstate, s.szip))})
        if (!l.empty()) out += "  " + l + "\n";
    if (*s.special) out += "  Special instructions: " + text_of(s.special) + "\n";
    out += "\nPlease confirm the order and its delivery date by replying to this message.\n";
    if (!company.empty()) {
        // Mail programs know a signature by a line of two dashes and a blank, so the trailing
        // blank must stay.
        out += "\n-- \n";
        for (const std::string& l : company) out += l + "\n";
    }
    return out;
}

// No clock or random number goes in, so the same number, place and domain give the same id every
// time. The first 16 hex digits of the hash of `place` tell apart equal PO numbers from different
// places. PO 1000 with no domain gives "po-1000.", those digits, then ".quorvane@localhost".
std::string po_message_id(long number, const std::string& place, const std::string& domain) {
    gchar* sum = g_compute_checksum_for_string(G_CHECKSUM_SHA256, place.c_str(), static_cast<gssize>(place.size()));
    std::string id = "po-" + std::to_string(number) + "." + std::string(sum, 16) + ".quorvane@" +
                     (domain.empty() ? "localhost" : domain);
    g_free(sum);
    return id;
}

// The last @ is taken because a quoted local part may hold one too. Without any, the result is
// empty, which po_message_id turns into "localhost".
std::string domain_of(const std::string& address) {
    const size_t at = address.rfind('@');
    return at == std::string::npos ? "" : address.substr(at + 1);
}

}  // namespace qv
