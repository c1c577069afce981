// The printer configuration screen: each key of the question, the invalid-port panel,
// PRINTER.CFG's bytes and the port loaded again at the next start.
#include <filesystem>
#include <string>

#include "store/globals.h"
#include "tests/harness.h"
#include "utility/printer_config.h"

namespace qv {
namespace {

using test::at_key;
using test::row_text;
using test::run_screen;
using test::text_at;
using test::type;

// Each test starts from the data directory that data_root sets up. Checks given to at_key and keys
// given to type are queued before the screen runs, so every test is written in the order the
// screen will meet them.
class printer_config : public test::data_root {};

TEST_F(printer_config, first_run_shows_no_printer) {
    at_key([] {
        EXPECT_EQ(row_text(1).find("PRINTER CONFIGURATION"), 28u);
        EXPECT_EQ(text_at(15, 4, 46), "CURRENT SELECTION: No printer device selected.");
        EXPECT_EQ(test::fg_at(15, 4), 14);
        EXPECT_EQ(test::fg_at(34, 4), 2);
        EXPECT_EQ(text_at(15, 6, 49), "Enter the LPT: port your printer is connected to:");
        EXPECT_EQ(test::bg_at(66, 6), 1);
        EXPECT_EQ(row_text(24), "                            ESC  Exit To Main Menu");
        EXPECT_EQ(test::fg_at(29, 24), 4);
        EXPECT_EQ(test::fg_at(34, 24), 8);
        EXPECT_EQ(wherex(), 66);
        EXPECT_EQ(wherey(), 6);
    });
    // Esc leaves the question and "x" answers the message that follows it, so both keys are needed
    // for the screen to return.
    ASSERT_TRUE(run_screen([] { CONFIG_PRINTER(); }, test::esc + "x"));
}

TEST_F(printer_config, each_port_is_kept_across_a_restart) {
    struct port_case {
        char key;
        const char* message;
        const char* shown_after_restart;
    };
    // The order makes every case a real change: none to 2, 2 to 1, and 1 back to 0. The last one
    // shows that a zero is written over an earlier port and not taken for "nothing to store".
    const port_case cases[] = {
        {'2', "LPT2:  Has Been Selected", "LPT2:"},
        {'1', "LPT1:  Has Been Selected", "LPT1:"},
        {'0', "NO PRINTER Has Been Selected", "No printer device selected."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // The expected file is two bytes, the port's number and then a zero: key '2' gives 02 00.
        const std::string stored = std::string(1, c.key - '0') + '\0';
        type(std::string(1, c.key));
        at_key([&] {
            // The confirmation is shown once the port is taken and stored.
            EXPECT_EQ(printer_port, c.key - '0');
            EXPECT_EQ(file_bytes("data/printer.cfg"), stored);
            EXPECT_NE(row_text(15).find(std::string(" . . ") + c.message + " . ."), std::string::npos);
            EXPECT_EQ(text_at(66, 6, 1), std::string(1, c.key));
        });
        // Only "x" is passed here because the port key was already queued ahead of the check.
        ASSERT_TRUE(run_screen([] { CONFIG_PRINTER(); }, "x"));
        EXPECT_EQ(file_bytes("data/printer.cfg"), stored);

        restart();
        EXPECT_EQ(printer_port, c.key - '0');
        // The text is matched as a prefix, since 30 cells are read and even the longest message
        // fills only 27 of them.
        at_key([&] { EXPECT_EQ(text_at(34, 4, 30).find(c.shown_after_restart), 0u) << row_text(4); });
        ASSERT_TRUE(run_screen([] { CONFIG_PRINTER(); }, test::esc + "x"));
    }
}

TEST_F(printer_config, esc_leaves_the_port_and_the_file) {
    // The length is given because the literal contains a zero byte, at which a plain C string
    // would end.
    write_file("data/printer.cfg", std::string("\x01\x00", 2));
    restart();
    type(test::esc);
    at_key([] { EXPECT_NE(row_text(15).find(" . . Printer Port Unchanged . ."), std::string::npos); });
    ASSERT_TRUE(run_screen([] { CONFIG_PRINTER(); }, "x"));
    EXPECT_EQ(printer_port, 1);
    EXPECT_EQ(file_bytes("data/printer.cfg"), std::string("\x01\x00", 2));
}

TEST_F(printer_config, other_keys_show_the_panel_and_ask_again) {
    write_file("data/printer.cfg", std::string("\x02\x00", 2));
    restart();
    // The last entry is an extended key, which arrives as two codes with a zero first, so its
    // length must be given too.
    const std::string invalid_keys[] = {"a", "3", test::tab, test::enter, " ", std::string("\0\x48", 2)};
    for (const auto& key : invalid_keys) {
        SCOPED_TRACE(static_cast<int>(key.back()));
        type(key);
        // An extended key's second code is the key that ends the panel's wait.
        if (key.size() == 1) {
            at_key([] {
                const char* panel[][2] = {
                    {"12", "       INVALID PRINTER PORT      "}, {"14", "       Available Ports Are:      "},
                    {"16", " 0 --> No Printer Connected      "}, {"17", " 1 --> Printer Connected To LPT1 "},
                    {"18", " 2 --> Printer Connected To LPT2 "},
                };
                // The left edge is tested for its foreground and the right edge for its
                // background: 33 cells from column 24 end at column 56.
                for (auto& p : panel) {
                    int row = std::stoi(p[0]);
                    EXPECT_EQ(text_at(24, row, 33), p[1]);
                    EXPECT_EQ(test::fg_at(24, row), 0);
                    EXPECT_EQ(test::bg_at(56, row), 4);
                }
                EXPECT_EQ(text_at(27, 23, 25), "PRESS ANY KEY TO CONTINUE");
            });
            type("x");
        }
        // Drawn afresh: no panel, the selection as it was.
        at_key([] {
            EXPECT_EQ(row_text(12), "");
            EXPECT_EQ(row_text(18), "");
            EXPECT_EQ(text_at(34, 4, 5), "LPT2:");
            EXPECT_EQ(text_at(66, 6, 1), " ");
        });
        ASSERT_TRUE(run_screen([] { CONFIG_PRINTER(); }, test::esc + "x"));
        EXPECT_EQ(printer_port, 2);
        EXPECT_EQ(file_bytes("data/printer.cfg"), std::string("\x02\x00", 2));
    }
}

// EXPECT_EXIT runs the screen in a child process, so the exit with status 6 doesn't end the test
// run. The file is removed and the keys are queued beforehand.
TEST_F(printer_config, a_missing_printer_cfg_ends_the_program) {
    std::filesystem::remove(path("data/printer.cfg"));
    type("1x");
    EXPECT_EXIT(CONFIG_PRINTER(), ::testing::ExitedWithCode(6), "Error Opening  -->  PRINTER.CFG");
}

}  // namespace
}  // namespace qv
