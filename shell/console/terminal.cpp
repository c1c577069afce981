#include "shell/console/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <ncurses.h>
#include <term.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include "shell/console/key_decoder.h"
#include "shell/console/keys.h"
#include "shell/console/terminal_painter.h"

namespace qv {

namespace {

constexpr const char* small_notice = "Please enlarge the terminal to at least 80 x 25";

terminal_painter painter;
key_decoder decoder;
std::deque<int> keys;
const text_screen* last_screen = nullptr;
bool too_small = false;
bool suspended = false;
bool finished = false;   // restored for good; nothing is drawn any more
bool open_line = false;  // plain text was written without a line end after it
int signal_pipe[2] = {-1, -1};

long now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

void on_signal(int signo) {
    int saved = errno;
    unsigned char b = static_cast<unsigned char>(signo);
    [[maybe_unused]] ssize_t n = write(signal_pipe[1], &b, 1);
    errno = saved;
}

void catch_signal(int signo, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sigaction(signo, &sa, nullptr);
}

// The terminal's size now: shows the notice while it is too small, repaints once it fits.
void check_size() {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        painter.resize(ws.ws_row, ws.ws_col);
    too_small = !painter.fits();
    if (too_small) {
        painter.show_notice(small_notice);
    } else {
        painter.invalidate();
        if (last_screen) painter.paint(*last_screen);
    }
}

void add_terminfo_key(const char* capability, int key) {
    char* s = tigetstr(const_cast<char*>(capability));
    if (s && s != reinterpret_cast<char*>(-1)) decoder.add_sequence(s, key);
}

void learn_terminal_keys() {
    static const struct {
        const char* cap;
        int scan;
    } caps[] = {
        {"kcbt", k_shift_tab}, {"kcuu1", scan_up},     {"kcud1", scan_down},   {"kcub1", scan_left},
        {"kcuf1", scan_right}, {"khome", scan_home},   {"kend", scan_end},     {"kpp", scan_pgup},
        {"knp", scan_pgdn},    {"kich1", scan_insert}, {"kdch1", scan_delete},
    };
    for (const auto& c : caps) add_terminfo_key(c.cap, key_scan + c.scan);
    for (int i = 1; i <= 12; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "kf%d", i);
        add_terminfo_key(name, key_scan + (i <= 10 ? scan_f1 + i - 1 : 133 + i - 11));
    }
    add_terminfo_key("kbs", k_backspace);
    add_terminfo_key("kent", k_enter);
    termios t{};
    if (tcgetattr(STDIN_FILENO, &t) == 0) decoder.set_erase(t.c_cc[VERASE]);
    decoder.set_esc_delay(key_decoder::esc_delay_from(std::getenv("ESCDELAY")));
}

void present(const text_screen& s) {
    last_screen = &s;
    if (finished || suspended || too_small) return;
    painter.paint(s);
}

// Signals that arrived since the last look; a terminating one ends the program here.
void handle_signals() {
    unsigned char buf[32];
    ssize_t n;
    while ((n = read(signal_pipe[0], buf, sizeof buf)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] == SIGWINCH || buf[i] == SIGCONT) {  // resized, or back from Ctrl-Z
                if (!suspended && !finished) check_size();
            } else {
                exit_on_signal(buf[i]);
            }
        }
    }
}

int read_key() {
    std::vector<int> decoded;
    for (;;) {
        if (!keys.empty()) {
            int k = keys.front();
            keys.pop_front();
            return k;
        }
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signal_pipe[0], POLLIN, 0}};
        long wait = decoder.wait_ms(now_ms());
        int r = poll(fds, 2, static_cast<int>(wait));
        if (r < 0) {
            if (errno == EINTR) continue;
            exit_on_signal(SIGHUP);
        }
        if (fds[1].revents & POLLIN) handle_signals();
        decoded.clear();
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buf[256];
            ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) exit_on_signal(SIGHUP);  // the terminal went away
            decoder.feed(std::string_view(buf, static_cast<size_t>(n)), now_ms(), decoded);
        } else {
            decoder.expire(now_ms(), decoded);
        }
        if (too_small) continue;  // keys typed at the notice are dropped
        keys.insert(keys.end(), decoded.begin(), decoded.end());
    }
}

void stop_terminal() {
    if (finished) return;
    finished = true;
    painter.close();
    std::fflush(stdout);
}

void plain_output(const char* text) {
    static bool cleared = false;
    stop_terminal();
    // On the primary screen, where the message stays after the program has ended.
    if (!cleared) std::fputs("\033[H\033[2J", stdout);
    cleared = true;
    std::fputs(text, stdout);
    std::fflush(stdout);
    if (*text) open_line = text[std::strlen(text) - 1] != '\n';
}

void suspend() {
    if (finished || suspended) return;
    painter.leave();
    std::fflush(stdout);
    // Ctrl-C in the child program is for the child alone.
    catch_signal(SIGINT, SIG_IGN);
    suspended = true;
}

void resume() {
    if (finished || !suspended) return;
    suspended = false;
    catch_signal(SIGINT, on_signal);
    painter.restore();
    decoder.reset();
    check_size();
}

// The message left on the screen gets its line end, so that the shell's prompt starts a line.
void shutdown() {
    stop_terminal();
    if (open_line) std::fputc('\n', stdout);
    open_line = false;
    std::fflush(stdout);
}

// Why the terminal named by TERM cannot be driven, for the message at start.
std::string terminal_problem() {
    const char* term = std::getenv("TERM");
    if (!term || !*term) return "TERM is not set; set it to the terminal's type (for instance xterm-256color)";
    std::string type = std::string("the terminal type '") + term + "'";
    int error = 0;
    if (setupterm(term, STDOUT_FILENO, &error) != OK)
        return type + " is not known to terminfo; set TERM to the terminal's type";
    char* cup = tigetstr(const_cast<char*>("cup"));
    if (!cup || cup == reinterpret_cast<char*>(-1))
        return type + " cannot move the cursor (it has no cursor addressing); a full-screen terminal is needed";
    return type + " could not be set up";
}

const console_driver driver = {present, read_key, plain_output, suspend, resume, shutdown};

}  // namespace

const console_driver* start_terminal() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fputs("quorvane: standard input and output must be a terminal\n", stderr);
        return nullptr;
    }
    // The locale gives the character set only: numbers are read and written with the point,
    // without grouping, whatever LANG, LC_ALL or LC_NUMERIC say.
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    if (pipe2(signal_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        std::perror("quorvane: pipe");
        return nullptr;
    }
    if (!painter.open(nullptr, stdout, stdin)) {
        std::fprintf(stderr, "quorvane: cannot drive the terminal: %s\n", terminal_problem().c_str());
        return nullptr;
    }
    cbreak();
    noecho();
    nonl();
    keypad(stdscr, FALSE);
    intrflush(stdscr, FALSE);
    learn_terminal_keys();
    // After ncurses, which installs handlers of its own for some of these.
    // SIGQUIT and SIGPIPE end the program as SIGTERM does (printing holds SIGPIPE back
    // while a printer is open).
    for (int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGWINCH, SIGCONT}) catch_signal(s, on_signal);
    finished = false;
    check_size();
    std::atexit(stop_terminal);
    return &driver;
}

}  // namespace qv
