#include "store/records.h"

#include <cstddef>
#include <cstring>

namespace qv {

namespace {

// Ends the text within its n bytes; a text that already ends there is left alone.
template <std::size_t n>
void end_text(char (&text)[n]) {
    // The last byte is NUL in most records, which says enough without a search.
    if (text[n - 1] != '\0' && !std::memchr(text, '\0', n - 1)) text[n - 1] = '\0';
}

}  // namespace

void terminate_texts(cat_code& r) {
    end_text(r.cat);
    end_text(r.cat_desc);
}

void terminate_texts(purchase& r) { end_text(r.originate); }

void terminate_texts(inventory& r) {
    end_text(r.supplier);
    end_text(r.vend_code);
    end_text(r.category);
    end_text(r.description);
    end_text(r.unit_measure);
}

void terminate_texts(vendor& r) {
    end_text(r.name);
    end_text(r.street);
    end_text(r.city);
    end_text(r.state);
    end_text(r.zip);
    end_text(r.phone);
    end_text(r.fax);
}

void terminate_texts(ship_to& r) {
    end_text(r.sname);
    end_text(r.sstreet);
    end_text(r.scity);
    end_text(r.sstate);
    end_text(r.szip);
    end_text(r.special);
}

void terminate_texts(ordered& r) {
    end_text(r.c_code);
    end_text(r.v_code);
}

void terminate_texts(line& r) {
    end_text(r.vend_c);
    end_text(r.i_des);
    end_text(r.u_m);
}

}  // namespace qv
