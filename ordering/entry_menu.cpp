// The order-entry menu and the posting data of an order: who ordered, the order date and
// the ship-by date, checked field by field and kept in po[0] for the item screen and the POs.
#include "ordering/entry_menu.h"

#include <cstdlib>
#include <cstring>

#include "ordering/gen_purch.h"
#include "ordering/order_items.h"
#include "shell/console/console.h"
#include "shell/console/keys.h"
#include "shell/field.h"
#include "shell/screen.h"
#include "store/globals.h"

namespace qv {

namespace {

// The order date as last checked and how the ship month compared with it (0 later,
// 1 earlier, 2 same); they live for the whole run, as the rules compare against them.
int omon, oday, oyear, var;

constexpr int no_key = -1;

void draw_menu() {
    esc_footer("                            ESC", "  Exit To Main Menu                              ");
    textcolor(9);
    gotoxy(28, 6);
    cprintf("Please Choose An Option:");
    textcolor(14);
    gotoxy(22, 10);
    cprintf("1.  Enter Items To Order/Posting Data");
    gotoxy(22, 11);
    cprintf("2.  Generate Purchase Orders");
}

// No leap years: February always has 29 days.
int days_in(int month) {
    switch (month) {
    case 4:
    case 6:
    case 9:
    case 11: return 30;
    case 2: return 29;
    default: return 31;
    }
}

int refuse(const char* message) {
    user_message(message);
    textbackground(1);
    return 1;
}

const field_spec ordered_by_field = rule_field(rules::originate, 10, {{13, 15}}, ff_no_prev);

constexpr field_spec date_field(int column, unsigned flags = ff_none) {
    return rule_field(rules::date_part, 10, {{column, 2}}, flags);
}

const field_spec date_fields[6] = {
    date_field(45), date_field(48), date_field(51), date_field(67), date_field(70), date_field(73, ff_no_tab),
};

// Does the user want new posting data? Y forgets the old one; true for N.
bool keep_posting_data() {
    textcolor(9);
    gotoxy(23, 6);
    cprintf("Do You Wish To Change Posting Data");
    textcolor(14);
    blank_cells(22, 10, 38);
    gotoxy(22, 11);
    cprintf("          (Y)es or (N)o     ");
    textbackground(0);
    blank_cells(1, 24, 80);
    gotoxy(42, 11);
    bool change = ask_yes_no();
    if (change) po[0].originate[0] = 0;
    clrscr();
    return !change;
}

void draw_entry_screen() {
    footer_line();
    textcolor(9);
    gotoxy(26, 6);
    cprintf("Input Data To Post With Items");
    textcolor(14);
    blank_cells(22, 10, 37);
    blank_cells(22, 11, 28);
    gotoxy(1, 10);
    cprintf("Ordered By:");
    gotoxy(30, 10);
    cprintf("Order Date ==>   /  /");
    gotoxy(55, 10);
    cprintf("Ship By ==>   /  /");
    input_block(13, 10, 15);
    for (const field_spec& f : date_fields) input_block(f.runs[0].column, 10, 2);
}

// The posting data as typed; it reaches po[0] only when the whole entry is valid.
struct typed_dates {
    char om[3], od[3], oy[3], sm[3], sd[3], sy[3];
};

// Takes date field `k` (field value 6 for the order month down to 1 for the ship year)
// while `field` holds k, checking it with its rule when completed.
void take_date(typed_dates& t, int k) {
    static const char zero[] = "00";
    char* texts[6] = {t.om, t.od, t.oy, t.sm, t.sd, t.sy};
    const int slot = 6 - k;
    while (field == k) {
        switch (take_field(date_fields[slot], texts[slot])) {
        case fe_escape: field = -1; break;
        case fe_prev: field = k + 1; break;
        case fe_next: {
            const int rule = slot + 1;
            const char* month = slot < 3 ? t.om : t.sm;
            const char* day = slot % 3 == 0 ? zero : (slot < 3 ? t.od : t.sd);
            const char* year = slot % 3 == 2 ? texts[slot] : zero;
            if (date_validate(month, day, year, rule) == 0) {
                field = k - 1;
            } else if (field == k) {
                clear_field(date_fields[slot]);
            }
            break;
        }
        default: break;
        }
    }
}

void take_posting_data() {
    typed_dates t{};
    while (field > 0) {
        if (field == 6)
            for (const field_spec& f : date_fields) clear_field(f);
        textbackground(1);
        while (field == 7) {
            field_event e = take_field(ordered_by_field, po[1].originate);
            if (e == fe_escape) field = -1;
            if (e == fe_next) field = 6;
        }
        for (int k = 6; k >= 1; --k) take_date(t, k);
    }
    if (field != 0) return;
    std::strcpy(po[0].originate, po[1].originate);
    po[0].omon = static_cast<int16_t>(std::atoi(t.om));
    po[0].oday = static_cast<int16_t>(std::atoi(t.od));
    po[0].oyear = static_cast<int16_t>(std::atoi(t.oy));
    po[0].smon = static_cast<int16_t>(std::atoi(t.sm));
    po[0].sday = static_cast<int16_t>(std::atoi(t.sd));
    po[0].syear = static_cast<int16_t>(std::atoi(t.sy));
}

}  // namespace

int entry_menu() {
    int key = no_key;
    for (;;) {
        while (key != '1' && key != '2' && key != k_esc) {
            flush_stdin();
            clrscr();
            draw_menu();
            textcolor(14);
            gotoxy(53, 6);
            key = getch();
            cprintf("%c", key);
        }
        if (key == k_esc) return 0;
        if (key == '1') {
            if (order_control() == 1) order();
        } else {
            gen_purch();
        }
        key = no_key;
    }
}

int order_control() {
    int result = 0;
    field = 7;
    if (po[0].originate[0] && keep_posting_data()) result = 1;
    if (!po[0].originate[0]) {
        draw_entry_screen();
        take_posting_data();
        if (field == 0) result = 1;
    }
    textbackground(0);
    return result;
}

int date_validate(const char* month, const char* day, const char* year, int mod) {
    const int m = std::atoi(month), d = std::atoi(day), y = std::atoi(year);
    switch (mod) {
    case 1:
        omon = m;
        if (m < 1 || m > 12) return refuse("Invalid Month");
        return 0;
    case 2:
        oday = d;
        if (d < 1 || d > days_in(omon)) return refuse("Invalid Day");
        return 0;
    case 3: oyear = y; return 0;
    case 4:
        var = m < omon ? 1 : m == omon ? 2 : 0;
        if (m < 1 || m > 12) return refuse("Invalid Month");
        return 0;
    case 5:
        if (var == 2 && d < oday) return refuse("Ship Day Precedes Order Day");
        if (d < 1 || d > days_in(m)) return refuse("Invalid Day");
        return 0;
    case 6:
        if (var == 1 && y <= oyear) {
            field = 6;
            return refuse("Ship Date Precedes Order Date");
        }
        if (y < oyear) return refuse("Ship Year Precedes Order Year");
        return 0;
    default: return 0;
    }
}

}  // namespace qv
