// Main-menu choice 12: the command interpreter run in the program's directory, and the menu
// back afterwards.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "shell/main_menu.h"
#include "store/settings.h"
#include "tests/harness.h"
#include "utility/shell_out.h"

namespace qv {
namespace {

namespace fsys = std::filesystem;
using test::at_key;
using test::row_text;
using test::run_screen;
using test::text_at;
using test::type;

// Puts a small script in place of the command interpreter and reads back what it recorded: its
// directory and argument count in log, and the targets of its open descriptors in fds. Tests
// choose the script through app_settings.shell or SHELL, run the screen, then check the records.
// SetUp saves SHELL because one test replaces it.
class shell_out_test : public test::data_root {
  protected:
    void SetUp() override {
        test::data_root::SetUp();
        bin = root.string() + "-bin";
        fsys::create_directories(bin);
        script = bin / "shell";
        // The stream is a temporary, so the script is flushed and closed before anything tries to
        // run it. The log is appended to, so a second run would show as a second line.
        std::ofstream(script) << "#!/bin/sh\n"
                              << "echo \"pwd:$(pwd -P) args:$#\" >> " << (bin / "log").string() << "\n"
                              << "for f in /proc/$$/fd/*; do readlink $f; done > " << (bin / "fds").string() << "\n";
        fsys::permissions(script, fsys::perms::owner_all);
        const char* old = std::getenv("SHELL");
        saved_shell = old ? old : "";
    }
    void TearDown() override {
        setenv("SHELL", saved_shell.c_str(), 1);
        std::error_code ec;
        fsys::remove_all(bin, ec);
        test::data_root::TearDown();
    }
    std::string log() const {
        std::ifstream in(bin / "log");
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    fsys::path bin, script;
    std::string saved_shell;
};

TEST_F(shell_out_test, choice_12_runs_the_interpreter_and_the_menu_comes_back) {
    app_settings.shell = script.string();
    type("12\r");
    at_key([] { EXPECT_EQ(text_at(5, 21, 39), "Press BACKSPACE To Correct Typing Error"); });
    EXPECT_TRUE(run_screen(run_program, test::esc + "n"));
    files_open = false;
    // The script prints its directory with links resolved, hence canonical here. Comparing the
    // whole log also proves it ran exactly once.
    EXPECT_EQ(log(), "pwd:" + fsys::canonical(fsys::current_path()).string() + " args:0\n");
    // None of the data files the program holds open reach the interpreter.
    std::ifstream in(bin / "fds");
    std::string fds((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An empty list would pass the next check without proving anything.
    EXPECT_NE(fds, "");
    EXPECT_EQ(fds.find("/data/"), std::string::npos) << fds;
}

TEST_F(shell_out_test, the_login_shell_when_none_is_chosen) {
    setenv("SHELL", script.c_str(), 1);
    ASSERT_TRUE(run_screen(shell_out, ""));
    EXPECT_EQ(log().rfind("pwd:", 0), 0u) << log();
}

TEST_F(shell_out_test, an_interpreter_that_cannot_start_is_reported) {
    // SetUp creates the directory but no file of this name, so starting it must fail.
    app_settings.shell = (bin / "no-such-shell").string();
    at_key(
        [] { EXPECT_NE(row_text(15).find(" . . Command Interpreter Could NOT Be Started . ."), std::string::npos); });
    ASSERT_TRUE(run_screen(shell_out, "x"));
}

}  // namespace
}  // namespace qv
