// The painter's output, read back by a small xterm model: after any series of changes and
// paints, the terminal shows exactly the text screen, cells, colours and cursor.
#include "shell/console/terminal_painter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "shell/console/cp437.h"
#include "shell/console/pc_colors.h"

namespace qv {
namespace {

// Just enough of xterm for what the painter sends with TERM=xterm-256color.
struct xterm_model {
    static constexpr int rows = screen_rows, cols = screen_cols;
    struct cell {
        char32_t ch = U' ';
        terminal_style style{-1, -1, false, false};
    };
    cell grid[rows][cols];
    int row = 0, col = 0;
    bool wrap_pending = false;
    bool scrolled = false;
    terminal_style style{-1, -1, false, false};

    void feed(const std::string& bytes) {
        for (size_t i = 0; i < bytes.size();) i = step(bytes, i);
    }

    size_t step(const std::string& b, size_t i) {
        auto byte = static_cast<unsigned char>(b[i]);
        if (byte == 0x1b) return escape(b, i);
        char32_t c = byte;
        size_t len = 1;
        if (byte >= 0xE0) {
            c = ((byte & 0x0F) << 12) | ((b[i + 1] & 0x3F) << 6) | (b[i + 2] & 0x3F);
            len = 3;
        } else if (byte >= 0xC0) {
            c = ((byte & 0x1F) << 6) | (b[i + 1] & 0x3F);
            len = 2;
        }
        print(c);
        return i + len;
    }

    void print(char32_t c) {
        if (wrap_pending) {
            wrap_pending = false;
            col = 0;
            if (++row == rows) {
                row = rows - 1;
                scrolled = true;
            }
        }
        grid[row][col] = {c, style};
        if (col == cols - 1)
            wrap_pending = true;
        else
            ++col;
    }

    size_t escape(const std::string& b, size_t i) {
        if (b[i + 1] == '(') return i + 3;  // character set choice
        EXPECT_EQ(b[i + 1], '[') << "unexpected escape at byte " << i;
        size_t j = i + 2;
        bool priv = b[j] == '?';
        if (priv) ++j;
        std::vector<int> params{0};
        for (; b[j] >= '0' && b[j] <= ';'; ++j) {
            if (b[j] == ';')
                params.push_back(0);
            else
                params.back() = params.back() * 10 + (b[j] - '0');
        }
        char final = b[j];
        if (priv) return j + 1;  // modes: alternate screen, cursor visibility
        wrap_pending = false;
        switch (final) {
        case 'H':
            row = std::max(params[0], 1) - 1;
            col = params.size() > 1 ? std::max(params[1], 1) - 1 : 0;
            break;
        case 'C': col = std::min(cols - 1, col + std::max(params[0], 1)); break;
        case 'J':  // erased in the current background (bce)
            for (auto& r : grid)
                for (auto& c : r) c = cell{U' ', {-1, style.bg, false, false}};
            break;
        case 'm': sgr(params); break;
        case 'r': row = col = 0; break;  // scroll region, set by ncurses at start
        case 'h':
        case 'l':
        case 't': break;
        default: ADD_FAILURE() << "unexpected CSI final " << final;
        }
        return j + 1;
    }

    void sgr(const std::vector<int>& p) {
        for (size_t k = 0; k < p.size(); ++k) {
            int n = p[k];
            if (n == 0)
                style = {-1, -1, false, false};
            else if (n == 1)
                style.bold = true;
            else if (n == 5)
                style.blink = true;
            else if (n >= 30 && n <= 37)
                style.fg = n - 30;
            else if (n == 39)
                style.fg = -1;
            else if (n == 49)
                style.bg = -1;
            else if (n >= 40 && n <= 47)
                style.bg = n - 40;
            else if (n >= 90 && n <= 97)
                style.fg = n - 90 + 8;
            else if (n == 38 || n == 48) {
                (n == 38 ? style.fg : style.bg) = p[k + 2];
                k += 2;
            } else
                ADD_FAILURE() << "unexpected SGR " << n;
        }
    }
};

class painter_on_xterm : public ::testing::Test {
  protected:
    void SetUp() override {
        std::setlocale(LC_ALL, "C.UTF-8");
        out = std::tmpfile();
        in = std::fopen("/dev/null", "r");
        ASSERT_TRUE(painter.open("xterm-256color", out, in));
        painter.resize(screen_rows, screen_cols);
        ASSERT_TRUE(painter.sixteen_colors());
        reset_video();
    }
    void TearDown() override {
        painter.close();
        std::fclose(out);
        std::fclose(in);
    }

    // Paints and feeds what was sent to the model.
    void paint() {
        painter.paint(video);
        std::fflush(out);
        off_t end = lseek(fileno(out), 0, SEEK_END);
        std::string bytes(static_cast<size_t>(end - read_to), '\0');
        ASSERT_EQ(pread(fileno(out), bytes.data(), bytes.size(), read_to), static_cast<ssize_t>(bytes.size()));
        read_to = end;
        term.feed(bytes);
    }

    void expect_terminal_shows_video(const std::string& when) {
        EXPECT_FALSE(term.scrolled) << when;
        EXPECT_EQ(term.row, video.cursor_y - 1) << when;
        EXPECT_EQ(term.col, video.cursor_x - 1) << when;
        for (int r = 0; r < screen_rows; ++r)
            for (int c = 0; c < screen_cols; ++c) {
                const auto& got = term.grid[r][c];
                terminal_style want = style_of(video.attr[r][c], true);
                ASSERT_EQ(got.ch, cp437_to_unicode(video.ch[r][c])) << when << " at " << c + 1 << "," << r + 1;
                // A blank on black looks the same in any foreground and in the default colours
                // (light grey on black), as a cleared terminal shows it.
                if (video.ch[r][c] == ' ' && want.bg == 0 && !want.blink) {
                    ASSERT_TRUE((got.style.bg == 0 || got.style.bg == -1) && !got.style.blink)
                        << when << " blank at " << c + 1 << "," << r + 1;
                    continue;
                }
                ASSERT_TRUE(got.style.fg == want.fg && got.style.bg == want.bg && got.style.bold == want.bold &&
                            got.style.blink == want.blink)
                    << when << " style at " << c + 1 << "," << r + 1;
            }
    }

    FILE* out = nullptr;
    FILE* in = nullptr;
    terminal_painter painter;
    xterm_model term;
    off_t read_to = 0;
};

// Random cells (last column and bottom-right corner included), random attributes and cursor
// positions, each batch painted as a change; now and then a full repaint.
TEST_F(painter_on_xterm, changes_leave_the_terminal_equal_to_the_screen) {
    std::mt19937 rng(11);
    paint();
    expect_terminal_shows_video("first paint");
    for (int round = 0; round < 200; ++round) {
        for (int n = rng() % 12; n >= 0; --n) {
            int r = rng() % screen_rows, c = rng() % 4 == 0 ? screen_cols - 1 : rng() % screen_cols;
            video.ch[r][c] = static_cast<uint8_t>(rng() % 256);
            video.attr[r][c] = static_cast<uint8_t>(rng() % 256);
            mark_row(video, r);
        }
        video.cursor_x = 1 + rng() % screen_cols;
        video.cursor_y = 1 + rng() % screen_rows;
        if (round % 50 == 49) painter.invalidate();
        paint();
        expect_terminal_shows_video("round " + std::to_string(round));
        if (HasFatalFailure()) return;
    }
}

// Full repaints onto the cleared terminal (as at start, after a resize, on return from another
// program),
// of screens rich in blanks on black (skipped, or sent again to bridge a gap) among words in
// other colours and blinking text; between them, changes on marked rows only.
TEST_F(painter_on_xterm, repaints_after_clearing_leave_the_terminal_equal_to_the_screen) {
    std::mt19937 rng(17);
    const uint8_t attrs[] = {0x07, 0x0F, 0x0E, 0x1F, 0x8F, 0x02, 0x70};
    for (int round = 0; round < 150; ++round) {
        for (int n = rng() % 40; n >= 0; --n) {
            int r = rng() % screen_rows, c = rng() % screen_cols, length = 1 + rng() % 12;
            uint8_t attr = attrs[rng() % 7];
            bool blanks = rng() % 3 == 0;
            for (int k = c; k < std::min(screen_cols, c + length); ++k) {
                video.ch[r][k] = blanks ? ' ' : static_cast<uint8_t>(rng() % 4 == 0 ? 205 : 'a' + rng() % 26);
                video.attr[r][k] = blanks ? static_cast<uint8_t>(rng() % 16) : attr;
            }
            mark_row(video, r);
        }
        // Every other cell of a stretch changed in its own colours: the unchanged ones between
        // are bridged by sending them again.
        for (int n = rng() % 6; n >= 0; --n) {
            int r = rng() % screen_rows, c = rng() % (screen_cols - 10);
            for (int k = c; k < c + 10; k += 1 + rng() % 3) video.ch[r][k] = static_cast<uint8_t>('A' + rng() % 26);
            mark_row(video, r);
        }
        video.cursor_x = 1 + rng() % screen_cols;
        video.cursor_y = 1 + rng() % screen_rows;
        if (round % 3 == 0) painter.invalidate();
        paint();
        expect_terminal_shows_video("round " + std::to_string(round));
        if (HasFatalFailure()) return;
    }
    reset_video();
    painter.invalidate();
    paint();
    expect_terminal_shows_video("blank screen");
}

// After the too-small notice, the next paint brings every cell back.
TEST_F(painter_on_xterm, paint_after_notice_restores_everything) {
    for (int c = 0; c < screen_cols; ++c) video.ch[12][c] = static_cast<uint8_t>('A' + c % 26);
    mark_row(video, 12);
    paint();
    painter.show_notice("Please enlarge the terminal to at least 80 x 25");
    paint();
    expect_terminal_shows_video("after the notice");
}

}  // namespace
}  // namespace qv
