#pragma once
// The look-up list pattern: entries placed down the columns of the look-up window, a key
// prompt when the last column of a page is full (ESC ends the list, any other key starts a
// fresh page), and at the end of the data the list simply stops, its last page left shown.

namespace qv {

struct look_pager {
    int length;          // rows per column
    int y;               // first row
    const int* columns;  // column of each list column
    int column_count;
    int placed;  // entries on the current page
};

// White on black, the list rows blanked.
look_pager look_start(int length, int y, const int* columns, int column_count);
// Cursor to the cell of the next entry.
void look_cursor(const look_pager& p);
int look_row(const look_pager& p);
int look_column(const look_pager& p);
// After an entry was written: when that filled the page, waits for a key; returns false
// when it was ESC (the list ends), else blanks the rows in white and starts a new page.
bool look_advance(look_pager& p);

}  // namespace qv
