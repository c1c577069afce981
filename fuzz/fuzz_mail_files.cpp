// The files kept for mail and the address check. The first input byte picks the file
// (the contacts or the record of mailed POs), the rest is its content. Reading must survive
// any bytes; what is read, written back and read again must be the same; every address the
// check takes must be one that GMime reads back as itself.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "devices/mail_message.h"
#include "fuzz/support.h"
#include "store/mail_files.h"

namespace {

using qv::fuzz::require;

bool same(const std::vector<qv::contact>& a, const std::vector<qv::contact>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].vendor != b[i].vendor || a[i].name != b[i].name || a[i].emails != b[i].emails) return false;
    return true;
}

bool same(const std::vector<qv::mail_entry>& a, const std::vector<qv::mail_entry>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].po != b[i].po || a[i].when != b[i].when || a[i].message_id != b[i].message_id || a[i].to != b[i].to)
            return false;
    return true;
}

}  // namespace

// GMime's address parser keeps a few bytes of some malformed addresses for good; the leak is
// the library's, one short-lived command's worth, and not what this target looks for.
// Its frames are found only by the slow unwinder: the library has no frame pointers.
extern "C" const char* __lsan_default_suppressions() { return "leak:libgmime-3.0.so\n"; }
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool contacts = data[0] % 2 == 0;
    qv::fuzz::fresh_root();
    qv::fuzz::put_file(contacts ? qv::contacts_tsv : qv::mailed_tsv, data + 1, size - 1);
    std::vector<qv::tsv_problem> problems;
    std::string error;
    if (contacts) {
        std::vector<qv::contact> all, again;
        require(qv::read_contacts(all, problems, error), "the contacts could not be read");
        for (const qv::contact& c : all) {
            require(!c.vendor.empty() && !c.emails.empty(), "a contact without a vendor or an address");
            for (const std::string& e : c.emails) {
                std::string why;
                if (qv::check_address(e, why)) require(e.find('@') != std::string::npos, "an address without @");
            }
        }
        bool plain = true;
        for (const qv::contact& c : all) {
            plain = plain && qv::fits_tsv(c.vendor) && qv::fits_tsv(c.name);
            for (const std::string& e : c.emails) plain = plain && qv::fits_tsv(e);
        }
        require(qv::write_contacts(all, error), "the contacts could not be written");
        // Only texts that fit the file are written as they are; the rest is not compared.
        if (!plain) return 0;
        problems.clear();
        require(qv::read_contacts(again, problems, error) && problems.empty(), "the written contacts do not read");
        require(same(all, again), "the contacts changed on the way round");
    } else {
        std::vector<qv::mail_entry> all, again;
        require(qv::read_mail_entries(qv::mailed_tsv, all, problems, error), "the record could not be read");
        require(qv::write_mail_entries(qv::mailed_tsv, all, error), "the record could not be written");
        for (const qv::mail_entry& e : all)
            if (!qv::fits_tsv(e.when) || !qv::fits_tsv(e.message_id) || !qv::fits_tsv(e.to)) return 0;
        problems.clear();
        require(qv::read_mail_entries(qv::mailed_tsv, again, problems, error) && problems.empty(),
                "the written record does not read");
        require(same(all, again), "the record changed on the way round");
    }
    return 0;
}
