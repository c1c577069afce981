/*
 * Builds a fresh temporary directory with one binary file per PO, laid out as header, vendor,
 * ship-to and then the lines, each struct written as its raw bytes. The caller gets the path back
 * and removes the tree when done.
 */
#pragma once
// A data root of `count` stored POs of `lines` lines each, numbered from `first`, for the
// printing and PDF benchmarks; the settings point at it.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "store/paths.h"
#include "store/records.h"
#include "store/settings.h"

namespace bench {

template <size_t N>
void set_text(char (&to)[N], const char* text) {
    // The size comes from the array itself, so longer text is cut to N - 1 characters and still
    // terminated.
    std::snprintf(to, N, "%s", text);
}

inline std::string make_po_root(int count, int lines, float first) {
    char tmpl[] = "/tmp/qv-bench-XXXXXX";
    std::string root = mkdtemp(tmpl);
    std::filesystem::create_directories(root + "/purch");
    // Starting from default settings drops the printer target and layout an earlier benchmark case
    // may have left.
    qv::app_settings = qv::settings{};
    qv::app_settings.root = root;
    qv::purchase p{3, 14, 1994, 0, 4, 1, 1994, "J SMITH"};
    qv::vendor v{};
    set_text(v.name, "ACME SUPPLY");
    set_text(v.street, "12 MAIN ST");
    set_text(v.city, "SPRINGFIELD");
    set_text(v.state, "IL");
    set_text(v.zip, "627011234");
    set_text(v.phone, "2175550123");
    set_text(v.fax, "2175550199");
    qv::ship_to s{};
    set_text(s.sname, "WAREHOUSE 2");
    set_text(s.sstreet, "400 DOCK RD");
    set_text(s.scity, "PEORIA");
    set_text(s.sstate, "IL");
    set_text(s.szip, "61602");
    set_text(s.special, "LEAVE AT DOCK B");
    for (int n = 0; n < count; ++n) {
        // Float addition keeps whole numbers exact only up to 16777216; beyond that, neighbouring
        // POs could share a number.
        p.pnum = first + n;
        FILE* f = std::fopen(qv::po_path(p.pnum).c_str(), "wb");
        std::fwrite(&p, sizeof p, 1, f);
        std::fwrite(&v, sizeof v, 1, f);
        std::fwrite(&s, sizeof s, 1, f);
        for (int k = 0; k < lines; ++k) {
            qv::line l{};
            std::snprintf(l.vend_c, sizeof l.vend_c, "V%05d", k);
            std::snprintf(l.i_des, sizeof l.i_des, "PART NUMBER %d", k);
            set_text(l.u_m, "EA");
            l.q = static_cast<int16_t>(k + 1);
            l.pr = 1.25f * k;
            l.t_l = l.q * l.pr;
            std::fwrite(&l, sizeof l, 1, f);
        }
        std::fclose(f);
    }
    return root;
}

}  // namespace bench
