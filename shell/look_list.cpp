/*
 * Fills a list page column by column, deriving the next cell from the running count placed and
 * asking for a key between pages.
 */
#include "shell/look_list.h"

#include "shell/console/console.h"
#include "shell/screen.h"

namespace qv {

look_pager look_start(int length, int y, const int* columns, int column_count) {
    textcolor(15);
    textbackground(0);
    clear_look_win(length, y);
    // The pager keeps the columns pointer, so that array must outlive it.
    return {length, y, columns, column_count, 0};
}

// With length 5 and placed 7, the row is y + 2 and look_column takes columns[1].
int look_row(const look_pager& p) { return p.y + p.placed % p.length; }

int look_column(const look_pager& p) { return p.columns[p.placed / p.length]; }

void look_cursor(const look_pager& p) { gotoxy(look_column(p), look_row(p)); }

bool look_advance(look_pager& p) {
    if (++p.placed < p.length * p.column_count) return true;
    if (look_presskey()) return false;
    textcolor(15);
    clear_look_win(p.length, p.y);
    p.placed = 0;
    return true;
}

}  // namespace qv
