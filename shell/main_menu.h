#pragma once
// The main loop and the main menu.

namespace qv {

// Opens the file set, runs the main menu until ESC, closes the files and offers the back-up.
void run_program();

void menu(char input1, char input2, char input3);
char input_1();
char input_2();
char input_3();
void input_validate(const char* input);
void end_switch();

}  // namespace qv
