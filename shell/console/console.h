#pragma once
// The console operations the screens call. They change the text screen (text_screen.h) and
// nothing else; getch() first has the active driver present the screen, then asks it for a key.
#include <string>

#include "shell/console/text_screen.h"

namespace qv {

void clrscr();
void gotoxy(int x, int y);
void textcolor(int color);       // 0-15, +128 blinking
void textbackground(int color);  // 0-7
int cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes text of a known length, NULs included as blanks; what cprintf("%s") does, unformatted.
void cputs_n(const char* text, int length);
int getch();
// The waits for "any key": an extended key is one key there, not 0 and then a second code
// that would end the next wait at once. Drops a second code still pending.
void drop_extended_tail();
int wherex();
int wherey();
// The flush of standard input before questions. Keys typed ahead are kept (see README).
void flush_stdin();
// Plain output of a fatal message, right after clrscr().
void plain_print(const char* text);
// Has the driver show the screen now, without waiting for a key (before a long wait).
void console_refresh();
// A line printed once the terminal is restored for good, on standard error when `error`:
// what the screen could not say. With `only_after_message` only when the program ends on
// a plain_print message. The same line twice is printed once. Installing a driver starts
// again with none.
void print_after_restore(const std::string& line, bool error, bool only_after_message = false);

// What a device behind the console provides. read_key returns a key code 0-255, or
// key_scan + scan code for an extended key (getch splits it into 0 and the scan code).
struct console_driver {
    void (*present)(const text_screen& screen);
    int (*read_key)();
    void (*plain_output)(const char* text);
    void (*suspend)();   // hand the terminal to another program
    void (*resume)();    // take it back; the next present repaints everything
    void (*shutdown)();  // restore the terminal for good
};
constexpr int key_scan = 256;

void install_driver(const console_driver* driver);
const console_driver* active_driver();

// Around a child program that uses the terminal (shell, archiver).
void console_suspend();
void console_resume();
// Restores the terminal; safe to call more than once.
void console_shutdown();

// Called once before the process ends on a signal, ahead of the terminal restore:
// the data store registers the closing of its files here.
void set_signal_exit_hook(void (*hook)());
// For drivers: a terminating signal arrived while waiting for a key.
[[noreturn]] void exit_on_signal(int signo);

}  // namespace qv
