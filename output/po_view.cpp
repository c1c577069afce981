/*
 * Shows stored purchase orders by number, and supplies the range and list of printed numbers used
 * when choosing one. view_po() draws the screen, which also sets min_po and max_po through
 * valid_po_look(), then takes a number and hands it to show_po(). That checks the range, reads the
 * PO and copies it into the shared records that show_header() prints from, before show_lines()
 * pages through the lines. The range must be loaded first, since show_po() refuses numbers outside
 * it.
 */
#include "output/po_view.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/console/console.h"
#include "shell/field.h"
#include "shell/look_list.h"
#include "shell/screen.h"
#include "store/globals.h"
#include "store/storage.h"

namespace qv {

namespace {

const field_spec view_field = {2, {{26, 6}}, 6, cls_digits, {0, 0}, ff_no_tab | ff_no_prev | ff_quiet | ff_lookup};

// Takes ten characters without punctuation: 2125550147 is shown as (212) 555-0147.
void show_phone(int row, const char* number) {
    gotoxy(40, row);
    cprintf("(%c%c%c) %c%c%c-%c%c%c%c", text_char(number, 0), text_char(number, 1), text_char(number, 2),
            text_char(number, 3), text_char(number, 4), text_char(number, 5), text_char(number, 6),
            text_char(number, 7), text_char(number, 8), text_char(number, 9));
}

// Prints from po[1], shipad[0] and vends[0], which show_po() must fill first; got decides which of
// the three blocks are printed.
void show_header(const po_header& got) {
    textcolor(15);
    textbackground(0);
    if (got.posting) {
        gotoxy(13, 4);
        cprintf("%s", po[1].originate);
        gotoxy(45, 4);
        cprintf("%2d", po[1].omon);
        gotoxy(48, 4);
        cprintf("%2d", po[1].oday);
        gotoxy(51, 4);
        cprintf("%d", po[1].oyear);
        gotoxy(67, 4);
        cprintf("%2d", po[1].smon);
        gotoxy(70, 4);
        cprintf("%2d", po[1].sday);
        gotoxy(73, 4);
        cprintf("%d", po[1].syear);
    }
    if (got.ship_to) {
        gotoxy(1, 7);
        cprintf("%s", shipad[0].sname);
        gotoxy(1, 8);
        cprintf("%s", shipad[0].sstreet);
        gotoxy(1, 9);
        cprintf("%s %s  %s", shipad[0].scity, shipad[0].sstate, shipad[0].szip);
        gotoxy(2, 13);
        cprintf("%s", shipad[0].special);
    }
    if (got.vendor) {
        gotoxy(40, 7);
        cprintf("%s", vends[0].name);
        gotoxy(40, 8);
        cprintf("%s", vends[0].street);
        gotoxy(40, 9);
        cprintf("%s %s  %s", vends[0].city, vends[0].state, vends[0].zip);
        show_phone(10, vends[0].phone);
        show_phone(11, vends[0].fax);
    }
}

// The lines six to a page, then the totals.
void show_lines(const std::vector<struct line>& lines) {
    float totaler = 0;
    int variety = 0, pieces = 0, line_ct = 0;
    clear_look_win(6, 15);
    for (const struct line& l : lines) {
        unit[0] = l;
        textcolor(15);
        gotoxy(1, 15 + line_ct);
        cprintf("%-16s%-35s%3d $%7.2f $%9.2f", unit[0].vend_c, unit[0].i_des, unit[0].q, unit[0].pr, unit[0].t_l);
        totaler += unit[0].t_l;
        ++variety;
        pieces += unit[0].q;
        // A full page waits for a key and is cleared at once, so the pause after the loop is for a
        // partly filled page only: 8 lines pause after the 6th and the 8th, 6 lines just once.
        if (++line_ct == 6) {
            line_ct = 0;
            presskey();
            clear_look_win(6, 15);
        }
    }
    if (line_ct != 0) presskey();
    textcolor(15);
    clear_look_win(6, 15);
    gotoxy(24, 16);
    cprintf("TOTAL COST OF THIS ORDER: %.2f", totaler);
    gotoxy(19, 17);
    cprintf("DIFFERENT ITEMS ON THIS ORDER: %d", variety);
    gotoxy(20, 18);
    cprintf("TOTAL PIECE COUNT THIS ORDER: %d", pieces);
}

// Shows PO `start`; false (after the message) when it does not count as existing.
bool show_po(float start) {
    if (start < min_po || start > max_po) {
        user_message("Purchase Order Does NOT Exist");
        return false;
    }
    textbackground(0);
    static po_document doc;
    // A number inside the range can still have no PO, so the result of the read decides as well.
    if (store().read_po(start, doc) != po_read::found) {
        user_message("Purchase Order Does NOT Exist");
        return false;
    }
    po[1] = doc.posting;
    vends[0] = doc.vendor;
    shipad[0] = doc.ship;
    show_header(doc.got);
    show_lines(doc.lines);
    return true;
}

void draw_view_screen() {
    header("VIEW PURCHASE ORDERS");
    textcolor(14);
    textbackground(0);
    gotoxy(1, 2);
    cprintf("Purchase Order To View :");
    gotoxy(1, 4);
    cprintf("Ordered By:");
    gotoxy(30, 4);
    cprintf("Order Date ==>   /  /");
    gotoxy(55, 4);
    cprintf("Ship By ==>   /  /");
    gotoxy(1, 6);
    cprintf("SHIP TO");
    gotoxy(40, 6);
    cprintf("VENDOR INFORMATION");
    gotoxy(1, 12);
    cprintf("SPECIAL INSTRUCTIONS");
    look_window(14);
    input_block(26, 2, 6);
    textcolor(15);
    valid_po_look();
}

}  // namespace

// Takes the first and last entries as the range without comparing them, so the list has to be
// ascending: 100, 101, 105 gives 100 to 105. With an empty list both globals keep their values.
int valid_po_look() {
    std::vector<float> printed;
    store().read_list(po_list::printed, printed);
    bool first = true;
    for (float entry : printed) {
        if (first) min_po = entry;
        first = false;
        max_po = entry;
    }
    return 0;
}

int po_look(int length, int y) {
    // Seven columns apart, for six digits and a blank; the last number ends in column 76.
    static const int columns[] = {1, 8, 15, 22, 29, 36, 43, 50, 57, 64, 71};
    look_pager pager = look_start(length, y, columns, 11);
    std::vector<float> printed;
    store().read_list(po_list::printed, printed);
    for (float entry : printed) {
        look_cursor(pager);
        cprintf("%.0f", entry);
        if (!look_advance(pager)) return 0;
    }
    return 0;
}

void view_po() {
    for (;;) {
        // field steers the inner loop: 1 asks for a number, 0 means a PO was shown, -1 means ESC.
        // A look-up leaves it at 1, so the number is asked for again.
        field = 1;
        draw_view_screen();
        char digits[7] = {};
        while (field == 1) {
            input_block(26, 2, 6);
            field_event event = take_field(view_field, digits);
            if (event == fe_escape) {
                field = -1;
            } else if (event == fe_lookup) {
                po_look(6, 15);
            } else {
                field = 0;
                if (!show_po(static_cast<float>(std::strtod(digits, nullptr)))) field = 1;
            }
        }
        if (field == -1) return;
        // Keeps the totals up until a key is pressed; the next pass redraws the screen for another
        // number.
        presskey();
    }
}

}  // namespace qv
