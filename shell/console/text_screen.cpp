/*
 * Holds the one shared screen image, resets it to a known state and reads text back from it,
 * turning 1-based columns and rows into 0-based array cells.
 */
#include "shell/console/text_screen.h"

#include <cstring>

namespace qv {

text_screen video;

void reset_video() {
    std::memset(video.ch, ' ', sizeof video.ch);
    std::memset(video.attr, 0x07, sizeof video.attr);
    video.cursor_x = 1;
    video.cursor_y = 1;
    video.attribute = 0x07;
    video.dirty_rows = all_rows_dirty;
}

std::string video_text(int column, int row, int length) {
    if (row < 1 || row > screen_rows || column < 1 || column > screen_cols) return {};
    // Column 75 leaves 80 - 75 + 1 = 6 cells, so a longer request is cut to 6.
    if (length > screen_cols - column + 1) length = screen_cols - column + 1;
    return std::string(reinterpret_cast<const char*>(&video.ch[row - 1][column - 1]), length);
}

}  // namespace qv
