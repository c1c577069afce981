/*
 * Turns settings into the values a PDF render needs: paper, layout and company details. The
 * parsers report an unknown name by returning false, and the choosing functions then fall back,
 * for paper to the locale and for layout to the document. Company details come from the settings
 * when a company name is set there, otherwise the address lines come from the stored company text.
 */
#include "devices/pdf_render.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdint>
#include <sstream>

#include "devices/pdf_canvas.h"
#include "devices/utf8_text.h"
#include "store/settings.h"
#include "store/settings_file.h"
#include "store/storage.h"

namespace qv {

// Folds ASCII letters only, whatever the locale, and leaves paper untouched when the name is
// unknown.
bool parse_paper(const std::string& name, paper_size& paper) {
    std::string lower;
    for (char c : name) lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    if (lower == "a4")
        paper = paper_size::a4;
    else if (lower == "letter")
        paper = paper_size::letter;
    else
        return false;
    return true;
}

// Unlike paper names, these must match exactly, in lower case.
bool parse_layout(const std::string& name, pdf_layout& layout) {
    if (name == "document")
        layout = pdf_layout::document;
    else if (name == "form")
        layout = pdf_layout::form;
    else
        return false;
    return true;
}

paper_size locale_paper() {
    paper_size paper = paper_size::a4;
#ifdef __GLIBC__
    // Asked of a locale object, so the program's own locale stays as it is.
    locale_t loc = newlocale(LC_PAPER_MASK, "", nullptr);
    if (loc) {
        // The value is a 32-bit word in the pointer's place; the bits above it are not ours.
        auto width_mm = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(nl_langinfo_l(_NL_PAPER_WIDTH, loc)));
        // Letter is 215.9 mm wide and A4 210, so a few millimetres of tolerance cannot confuse
        // them.
        if (width_mm >= 214 && width_mm <= 217) paper = paper_size::letter;
        freelocale(loc);
    }
#endif
    return paper;
}

paper_size chosen_paper() {
    paper_size paper;
    return parse_paper(app_settings.paper, paper) ? paper : locale_paper();
}

pdf_layout chosen_layout() {
    pdf_layout layout;
    return parse_layout(app_settings.pdf_layout, layout) ? layout : pdf_layout::document;
}

std::vector<std::string> company_lines() {
    std::vector<std::string> lines;
    std::istringstream in(store().company_text());
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        // Written as UTF-8; anything else is taken as the code page the records use.
        lines.push_back(is_utf8(l) ? l : text_of(l));
    }
    // Blank lines are trimmed at both ends only; those between lines of text stay.
    auto blank = [](const std::string& l) { return l.find_first_not_of(" \t") == std::string::npos; };
    while (!lines.empty() && blank(lines.back())) lines.pop_back();
    while (!lines.empty() && blank(lines.front())) lines.erase(lines.begin());
    for (std::string& l : lines)
        for (char& c : l)
            if (c == '\t') c = ' ';
    return lines;
}

company_block chosen_company() {
    company_block c;
    if (!setting("company.name").empty()) {
        c.lines = setting_lines("company.address");
        // The name goes first because the document layout sets the first line in the larger
        // company font.
        c.lines.insert(c.lines.begin(), setting("company.name"));
    } else {
        c.lines = company_lines();
    }
    c.telephone = setting("company.telephone");
    c.email = setting("company.email");
    c.logo = setting("company.logo");
    c.bill_to = setting_lines("company.bill-to");
    c.payment_terms = setting("company.payment-terms");
    c.note = setting_lines("company.note");
    // Any other value, or none, leaves the signature line out.
    c.signature = setting("company.signature") == "true";
    return c;
}

}  // namespace qv
