// The item screen's views of the files: one item with its product, and the two look-up lists.
#include <cstring>

#include "ordering/order_screen.h"
#include "shell/console/console.h"
#include "shell/look_list.h"
#include "shell/screen.h"
#include "store/globals.h"
#include "store/storage.h"

namespace qv {

namespace {

// Finds the product of pending item `item` in prods[1]; false when no product has its code.
bool find_product_of(const ordered& item) { return find_record(prods[1], &inventory::vend_code, item.v_code); }

// Loads the i_number-th pending item into select[1].
bool load_item() {
    // Returning true stops the scan. For i_number 3 the callback counts 1, 2, 3 and stops with the
    // third record in select[1]; past the end the scan runs out and the result is false.
    int position = 0;
    return scan_records(select[1], [&] { return ++position == i_number; });
}

}  // namespace

// Blanks the product columns at the positions display_order prints them, then redraws the four
// empty input fields. Colours are left changed, so callers set their own before the next input.
void clear_order() {
    textbackground(0);
    blank_cells(21, 6, 40);
    blank_cells(37, 7, 40);
    blank_cells(26, 8, 13);
    input_block(14, 5, 3);
    input_block(17, 6, 2);
    input_block(20, 7, 15);
    input_block(21, 8, 4);
}

// Expects an i_number that item_numb has accepted. It overwrites select[1] and prods[1]; delete
// and edit then use the loaded select[1], so it has to run before them.
void display_order() {
    load_item();
    // An item whose product is gone shows its own members and blank product columns.
    const bool found = find_product_of(select[1]);
    textcolor(15);
    textbackground(1);
    gotoxy(17, 6);
    cprintf("%s", select[1].c_code);
    gotoxy(20, 7);
    cprintf("%s", select[1].v_code);
    gotoxy(21, 8);
    cprintf("%d", select[1].quant);
    if (found) {
        textcolor(14);
        textbackground(0);
        gotoxy(21, 6);
        cprintf("%s", prods[1].supplier);
        gotoxy(37, 7);
        cprintf("%s", prods[1].description);
        gotoxy(26, 8);
        cprintf("$%.3f", prods[1].price);
    }
    textbackground(1);
    textcolor(15);
}

// For every pending item a second scan looks up its product, which works because the two use
// separate records, select[1] and prods[1].
int i_num_look(int length, int y) {
    static const int columns[] = {1};
    look_pager page = look_start(length, y, columns, 1);
    int number = 0;
    scan_records(select[1], [&] {
        const int row = look_row(page);
        const bool found = find_product_of(select[1]);
        gotoxy(1, row);
        // Counts from 1 in file order, as load_item does, so a number read here can be typed into
        // the item field.
        cprintf("%3d : ", ++number);
        gotoxy(7, row);
        cprintf("%s  ", select[1].c_code);
        if (found) {
            gotoxy(11, row);
            cprintf("%s  ", prods[1].description);
        }
        gotoxy(48, row);
        cprintf("QTY ==> %4d  ", select[1].quant);
        if (found) {
            gotoxy(61, row);
            // Padded and cut to 8 characters, the supplier fills columns 61-68 and stays clear of
            // the price in column 70.
            cprintf("%-8.8s", prods[1].supplier);
            gotoxy(70, row);
            cprintf("$%.3f", prods[1].price);
        }
        return !look_advance(page);
    });
    return 0;
}

int v_item_look(int length, int y) {
    static const int columns[] = {1};
    look_pager page = look_start(length, y, columns, 1);
    scan_records(prods[1], [&] {
        // Tested before a row is taken, so products of other categories leave no gaps; false just
        // continues the scan.
        if (std::strcmp(prods[1].category, select[0].c_code) != 0) return false;
        const int row = look_row(page);
        gotoxy(1, row);
        cprintf("%s  ", prods[1].vend_code);
        gotoxy(18, row);
        cprintf("%s  ", prods[1].description);
        gotoxy(54, row);
        cprintf("%-8.8s", prods[1].supplier);
        gotoxy(63, row);
        cprintf("%d", prods[1].priority);
        gotoxy(65, row);
        cprintf(" %s ", prods[1].unit_measure);
        gotoxy(73, row);
        cprintf("%.3f", prods[1].price);
        // look_advance decides whether the listing goes on; its false becomes true here and ends
        // the scan early.
        return !look_advance(page);
    });
    return 0;
}

}  // namespace qv
