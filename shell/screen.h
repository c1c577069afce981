#pragma once
// The drawing helpers every screen shares: title bar, key-help line, message box,
// key prompts, entry blocks, mode selection and the look-up window frame.

namespace qv {

void header(const char* title);
void footer_line();
void user_message(const char* message);
void presskey();
int look_presskey();  // 1 when the key was ESC
void input_block(int column, int row, int length);
int Mode_Selection();  // 0 ESC, 1 Add, 2 Delete, 3 Edit, 4 View
void look_window(int row);
void clear_look_win(int length, int row);

// Row 24 on light grey: `esc_text` in red (it ends in "ESC"), then `help_text` in dark grey;
// background back to black. The short footers of the menus and single-purpose screens.
void esc_footer(const char* esc_text, const char* help_text);

// The yes/no questions: flush standard input, then read keys until Y, y, N or n.
// Returns true for Y or y.
bool ask_yes_no();

// A prompt in black on red at (column, row); colours back to white on black.
void red_prompt(int column, int row, const char* text);
// `count` blanks from (column, row) in the current colours.
void blank_cells(int column, int row, int count);

}  // namespace qv
