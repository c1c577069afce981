// The MANAGEMENT REPORT PRINTING menu: the vendor, product, ship-to and category lists on
// the configured printer. The product list is put in category or vendor order in memory;
// the file itself is left as it is.
#include "utility/reports.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "devices/printer_device.h"
#include "output/po_print.h"
#include "shell/console/console.h"
#include "shell/screen.h"
#include "store/globals.h"
#include "store/large_pages.h"
#include "store/po_files.h"
#include "store/storage.h"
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
    printed_list list{out,
                      "VENDOR LIST",
                      {print_line(address_line, "VENDOR NAME", "STREET", "CITY"),
                       print_line(vendor_line2, "", "ST", "ZIP", "TELEPHONE", "FACSIMILE")},
                      "VENDORS"};
    list_start(list);
    scan_records(vends[1], [&] {
        const struct vendor& v = vends[1];
        list_entry(list, {print_line(address_line, v.name, v.street, v.city),
                          print_line(vendor_line2, "", v.state, zip_text(v.zip).c_str(), phone_text(v.phone).c_str(),
                                     phone_text(v.fax).c_str())});
        return false;
    });
    list_end(list);
}

void ship_to_list(FILE* out) {
    printed_list list{out,
                      "SHIP-TO ADDRESS LIST",
                      {print_line(address_line, "SHIP-TO NAME", "STREET", "CITY"),
                       print_line(ship_line2, "", "ST", "ZIP"), print_line(special_line, "SPECIAL INSTRUCTIONS")},
                      "SHIP-TO ADDRESSES"};
    list_start(list);
    scan_records(shipad[1], [&] {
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
    scan_records(legal_codes[1], [&] {
        list_entry(list, {print_line(category_line, legal_codes[1].cat, legal_codes[1].cat_desc)});
        return false;
    });
    list_end(list);
}

// The product lines are written straight into the list's block, field by field, as printf
// writes "%-3s  %-15s  %-25s  %3s" and "    %-34s  %-5s  %9s  %9s  %9s": every text fits its
// column, so only the numbers can push what follows to the right, and each line ends with a
// number, so no line has blanks to drop. The same bytes in every locale.
const char blanks[64] = "                                                               ";

// A member's text left-aligned in a column `width` wide and the blanks behind it: the whole
// member and a run of blanks are copied at fixed sizes, the blanks overrunning into what the
// next field writes.
template <size_t width, size_t n>
char* put_text(char* to, const char (&member)[n]) {
    static_assert(n <= width + 1 && width < sizeof blanks);
    std::memcpy(to, member, n);
    std::memcpy(to + text_length(member), blanks, width);
    return to + width;
}

// `digits` right-aligned in a field `width` wide, wider when there are more of them.
template <size_t width>
char* put_number(char* to, const char* digits, size_t length) {
    if (length < width) {
        std::memcpy(to, blanks, width);
        to += width - length;
    }
    std::memcpy(to, digits, length);
    return to + length;
}

template <size_t width>
char* put_int(char* to, int value) {
    char digits[16];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return put_number<width>(to, digits, static_cast<size_t>(end - digits));
}

// The most both lines of a product take, with the blanks' overrun: the texts, a price as long
// as "%.2f" makes one, and the other numbers.
constexpr size_t product_room = 320;

char* put_product(char* to, const inventory& p) {
    char price[48];
    to = put_text<5>(to, p.category);
    to = put_text<17>(to, p.vend_code);
    to = put_text<27>(to, p.supplier);
    to = put_int<3>(to, p.priority);
    *to++ = '\n';
    std::memcpy(to, blanks, 4);
    to = put_text<36>(to + 4, p.description);
    to = put_text<7>(to, p.unit_measure);
    const char* money = money_text(p.price, price);
    to = put_number<9>(to, money, std::strlen(money));
    std::memcpy(to, blanks, 2);
    to = put_int<9>(to + 2, p.rop);
    std::memcpy(to, blanks, 2);
    to = put_int<9>(to + 2, p.roq);
    *to++ = '\n';
    return to;
}

// The product file's records where they lie when the store lends them; else read a block at a
// time into memory of their own.
struct held_products {
    std::unique_ptr<lent_records> lent = store().lend(record_set::products);
    std::vector<inventory, large_pages<inventory>> copied;
    std::span<const inventory> all;
    held_products() {
        if (lent) {
            all = {static_cast<const inventory*>(lent->records), lent->count};
            return;
        }
        copied.reserve(static_cast<size_t>(store().count(record_set::products)));
        store().scan(record_set::products, [&](const void* records, size_t count) -> size_t {
            const inventory* block = static_cast<const inventory*>(records);
            copied.insert(copied.end(), block, block + count);
            return count;
        });
        all = copied;
    }
};

// A product as a read delivers it: every text terminated within its bytes.
inventory delivered(const inventory& stored) {
    inventory p;
    std::memcpy(&p, &stored, sizeof p);
    terminate_texts(p);
    return p;
}

}  // namespace

void product_list(FILE* out, bool in_category_order) {
    const held_products held;
    const std::span<const inventory> products = held.all;
    // As a scan leaves it: the last product read.
    if (!products.empty()) prods[1] = delivered(products.back());
    const std::vector<uint32_t> order = product_order(products, in_category_order);
    printed_list list{out,
                      in_category_order ? "PRODUCT LIST BY CATEGORY" : "PRODUCT LIST BY VENDOR",
                      {print_line(product_line1, "CAT", "ITEM CODE", "VENDOR", "PRI"),
                       print_line(product_line2, "DESCRIPTION", "UNIT", "PRICE", "REORD PT", "REORD QTY")},
                      "PRODUCTS"};
    list_start(list);
    for (size_t k = 0; k < order.size(); ++k) {
        // The products are visited out of file order: the ones some entries ahead are
        // fetched while this one is formatted.
        if (k + 32 < order.size()) {
            const char* ahead = reinterpret_cast<const char*>(&products[order[k + 32]]);
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + sizeof(inventory) - 1);
        }
        char* at = list_entry_room(list, 2, product_room);
        list_entry_written(list, put_product(at, delivered(products[order[k]])), 2);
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
