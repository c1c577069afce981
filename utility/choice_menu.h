#pragma once
// The report and sort menus' shared look: title bar, ESC footer, a light-blue prompt at
// (28,5) and four yellow choices from (28,9) down; and their key wait.

namespace qv {

void draw_choice_menu(const char* title, const char* prompt, const char* const choices[4]);
// Reads keys until one of `accepted` (ESC written as "\x1b") arrives; returns it.
int wait_for_choice(const char* accepted);

}  // namespace qv
