// The MANAGEMENT REPORT PRINTING menu: the vendor, product, ship-to and category lists on
// the configured printer. The product list is put in category or vendor order in memory;
// the file itself is left as it is.
#include "utility/reports.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "output/po_print.h"
#include "devices/printer_device.h"
#include "shell/console/console.h"
#include "shell/screen.h"
#include "store/globals.h"
#include "store/protocols.h"
#include "utility/choice_menu.h"
#include "utility/printed_list.h"
#include "utility/record_order.h"

namespace qv {

namespace {

// 9 digits as 12345-6789; anything else as stored.
std::string zip_text(const char* zip) {
    if (std::strlen(zip) != 9) return zip;
    return std::string(zip, 5) + "-" + (zip + 5);
}

// 10 digits as (555) 123-4567; anything else as stored.
std::string phone_text(const char* phone) {
    if (std::strlen(phone) != 10) return phone;
    return "(" + std::string(phone, 3) + ") " + std::string(phone + 3, 3) + "-" + (phone + 6);
}

const char* const address_line = "%-25s  %-29s  %-19s";
const char* const vendor_line2 = "%27s%-2s   %-10s   %-14s   %-14s";
const char* const ship_line2 = "%27s%-2s   %-10s";
const char* const special_line = "    %s";
const char* const category_line = "%-4s  %s";
const char* const product_line1 = "%-3s  %-15s  %-25s  %3s";
const char* const product_line2 = "    %-34s  %-5s  %9s  %9s  %9s";

void vendor_list(FILE* out) {
    printed_list list{out, "VENDOR LIST",
                      {print_line(address_line, "VENDOR NAME", "STREET", "CITY"),
                       print_line(vendor_line2, "", "ST", "ZIP", "TELEPHONE", "FACSIMILE")},
                      "VENDORS"};
    list_start(list);
    scan_records(vendors, vends[1], [&] {
        const struct vendor& v = vends[1];
        list_entry(list, {print_line(address_line, v.name, v.street, v.city),
                          print_line(vendor_line2, "", v.state, zip_text(v.zip).c_str(),
                                     phone_text(v.phone).c_str(), phone_text(v.fax).c_str())});
        return false;
    });
    list_end(list);
}

void ship_to_list(FILE* out) {
    printed_list list{out, "SHIP-TO ADDRESS LIST",
                      {print_line(address_line, "SHIP-TO NAME", "STREET", "CITY"),
                       print_line(ship_line2, "", "ST", "ZIP"), print_line(special_line, "SPECIAL INSTRUCTIONS")},
                      "SHIP-TO ADDRESSES"};
    list_start(list);
    scan_records(sadd, shipad[1], [&] {
        const ship_to& s = shipad[1];
        list_entry(list, {print_line(address_line, s.sname, s.sstreet, s.scity),
                          print_line(ship_line2, "", s.sstate, zip_text(s.szip).c_str()),
                          print_line(special_line, s.special)});
        return false;
    });
    list_end(list);
}

void category_list(FILE* out) {
    printed_list list{out, "CATEGORY LIST", {print_line(category_line, "CODE", "DESCRIPTION")}, "CATEGORIES"};
    list_start(list);
    scan_records(categ, legal_codes[1], [&] {
        list_entry(list, {print_line(category_line, legal_codes[1].cat, legal_codes[1].cat_desc)});
        return false;
    });
    list_end(list);
}

// The product lines are put together in place, column by column, as printf would write
// "%-3s  %-15s  %-25s  %3s" and "    %-34s  %-5s  %9s  %9s  %9s": every text fits its
// column, so only the numbers can push what follows to the right. The same bytes in every
// locale.
class product_lines {
public:
    void start_line() {
        std::memset(buffer + size, ' ', line_room);
        line = size;
    }
    // A member's text at `column` of the current line; its column is wider than any text.
    template <size_t n>
    void text_at(size_t column, const char (&member)[n]) {
        char* to = buffer + line + column;
        // The whole member at once, then blanks again from its NUL on (there is one: the
        // records are read with their texts terminated).
        std::memcpy(to, member, n);
        const size_t length = std::strlen(member);
        std::memset(to + length, ' ', n - length);
    }
    // A number right-aligned in a field of `width` starting at `column`, wider when it has
    // more digits; returns the column behind the field.
    size_t number_at(size_t column, size_t width, std::string_view digits) {
        if (digits.size() < width) column += width - digits.size();
        std::memcpy(buffer + line + column, digits.data(), digits.size());
        end = column + digits.size();
        return end;
    }
    // Ends the line at its last character that is not a blank.
    void end_line() {
        size_t last = line + end;
        while (last > line && buffer[last - 1] == ' ') --last;
        buffer[last] = '\n';
        size = last + 1;
    }
    std::string_view text() const { return {buffer, size}; }
    void clear() { size = 0; }

private:
    // Room for a line: the texts, and numbers of up to 48 characters each.
    static constexpr size_t line_room = 256;
    char buffer[2 * line_room];
    size_t size = 0, line = 0, end = 0;
};

// An integer as printf's %d writes it.
std::string_view number_text(char (&buffer)[24], long value) {
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return {buffer, static_cast<size_t>(end - buffer)};
}

// A price as printf's %.2f writes it in the C locale: the point, whatever the locale.
std::string_view price_text(char (&buffer)[64], float price) {
    // A float times 100 is exact in a double, so rounding it to a whole number rounds the
    // price as printf does (to nearest, ties to even). Very large values and the non-numbers
    // take the general path.
    const double cents = static_cast<double>(price) * 100.0;
    if (!(std::fabs(cents) < 1e18)) {
        auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(price),
                                          std::chars_format::fixed, 2);
        return {buffer, static_cast<size_t>(end - buffer)};
    }
    const auto whole = static_cast<uint64_t>(std::fabs(std::nearbyint(cents)));
    char* at = buffer;
    if (std::signbit(price)) *at++ = '-';
    at = std::to_chars(at, buffer + sizeof buffer, whole / 100).ptr;
    *at++ = '.';
    *at++ = static_cast<char>('0' + whole / 10 % 10);
    *at++ = static_cast<char>('0' + whole % 10);
    return {buffer, static_cast<size_t>(at - buffer)};
}

void product_entry(product_lines& b, const inventory& p) {
    char number[24], price[64];
    b.clear();
    b.start_line();
    b.text_at(0, p.category);
    b.text_at(5, p.vend_code);
    b.text_at(22, p.supplier);
    b.number_at(49, 3, number_text(number, p.priority));
    b.end_line();
    b.start_line();
    b.text_at(4, p.description);
    b.text_at(40, p.unit_measure);
    size_t at = b.number_at(47, 9, price_text(price, p.price));
    at = b.number_at(at + 2, 9, number_text(number, p.rop));
    b.number_at(at + 2, 9, number_text(number, p.roq));
    b.end_line();
}

}  // namespace

void product_list(FILE* out, bool in_category_order) {
    std::vector<inventory> products;
    std::fseek(items, 0, SEEK_END);
    const long size = std::ftell(items);
    if (size > 0) products.reserve(static_cast<size_t>(size) / sizeof(inventory));
    scan_records(items, prods[1], [&] {
        products.push_back(prods[1]);
        return false;
    });
    const std::vector<uint32_t> order = product_order(products, in_category_order);
    printed_list list{out, in_category_order ? "PRODUCT LIST BY CATEGORY" : "PRODUCT LIST BY VENDOR",
                      {print_line(product_line1, "CAT", "ITEM CODE", "VENDOR", "PRI"),
                       print_line(product_line2, "DESCRIPTION", "UNIT", "PRICE", "REORD PT", "REORD QTY")},
                      "PRODUCTS"};
    list_start(list);
    product_lines entry;
    for (size_t k = 0; k < order.size(); ++k) {
        // The products are visited out of file order: the ones a few entries ahead are
        // fetched while this one is formatted.
        if (k + 8 < order.size()) {
            const char* ahead = reinterpret_cast<const char*>(&products[order[k + 8]]);
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + sizeof(inventory) - 1);
        }
        const uint32_t i = order[k];
        product_entry(entry, products[i]);
        list_entry(list, entry.text(), 2);
    }
    list_end(list);
}

namespace {

// Prints one list on the configured port and says how it went.
template <class Write>
void print_list(Write write) {
    fs = open_printer(printer_port);
    PRINTER_STATUS = fs ? 1 : 0;
    bool printed = false;
    if (fs) {
        write(fs);
        printed = close_printer(fs);
        fs = nullptr;
        PRINTER_STATUS = 0;
    }
    user_message(printed ? "The Report Has Been Printed" : "The Report Could NOT Be Printed");
}

}  // namespace

void print_report() {
    static const char* const choices[] = {"1.  Vendor List", "2.  Product List", "3.  Ship-To Address List",
                                          "4.  Category List"};
    draw_choice_menu("MANAGEMENT REPORT PRINTING", "Choose A Report To Print", choices);
    int key = wait_for_choice("1234\x1b");
    if (key == '\x1b') {
        user_message("No Reports Will Be Printed");
        return;
    }
    if (key == '2') {
        textcolor(9);
        gotoxy(28, 5);
        cprintf("Product List Print Option");
        textcolor(14);
        gotoxy(28, 9);
        cprintf("1.  Sort By Category");
        gotoxy(28, 10);
        cprintf("2.  Sort By Vendor");
        blank_cells(28, 11, 24);
        blank_cells(28, 12, 17);
        flush_stdin();
        int order = wait_for_choice("12\x1b");
        if (printer_port == 0) {
            printer_error();
        } else if (order == '\x1b') {
            user_message("No Reports Will Be Printed");
        } else {
            print_list([&](FILE* out) { product_list(out, order == '1'); });
        }
        return;
    }
    if (printer_port == 0) {
        printer_error();
        return;
    }
    if (key == '1') print_list(vendor_list);
    if (key == '3') print_list(ship_to_list);
    if (key == '4') print_list(category_list);
}

}  // namespace qv
