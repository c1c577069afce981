// The back-up of the way out: the question, the archiver started in the data root with the
// four arguments and the files closed, a real archive from the shipped archiver, and a failed
// back-up reported as one.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "shell/console/console.h"
#include "store/files.h"
#include "store/settings.h"
#include "tests/harness.h"
#include "utility/back_up.h"

namespace qv {
namespace {

namespace fsys = std::filesystem;
using test::at_key;
using test::row_text;
using test::run_screen;
using test::text_at;
using test::type;

// Read in binary so the text can be compared byte for byte. A file that is missing gives an empty
// string, and no error of its own.
std::string read_text(const fsys::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The exit status of a shell command line.
int run(const std::string& command) {
    // What std::system returns is a wait status, not an exit code: an exit with 3 usually arrives
    // as 0x0300, and WEXITSTATUS takes the 3 out. A command line that did not exit normally gives
    // -1, which no exit code can equal.
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class back_up_test : public test::data_root {
  protected:
    void SetUp() override {
        test::data_root::SetUp();
        // Beside the data root, not in it: a root /tmp/x gives /tmp/x-backup. The shipped archiver
        // refuses a directory inside the root.
        backups = root.string() + "-backup";
        app_settings.backup_to = backups.string();
        // On the way out the files are closed before the question.
        close_files();
        files_open = false;
    }
    void TearDown() override {
        // The error_code form keeps remove_all from throwing. Both directories lie outside the
        // root, so they are named here one by one.
        std::error_code ec;
        fsys::remove_all(backups, ec);
        fsys::remove_all(root.string() + "-bin", ec);
        test::data_root::TearDown();
    }
    // A stand-in archiver outside the data root, running `body`.
    void archiver_script(const std::string& body) {
        fsys::path bin = root.string() + "-bin";
        fsys::create_directories(bin);
        fsys::path script = bin / "archiver";
        // The unnamed stream is closed at the end of this statement. The script must be written
        // out and closed before it is started, since a file still open for writing cannot be
        // executed.
        std::ofstream(script) << "#!/bin/sh\n" << body;
        fsys::permissions(script, fsys::perms::owner_all);
        app_settings.archiver = script.string();
        log = bin / "log";
    }
    // One that records its arguments, its directory, its environment's back-up directory and
    // the files its parent holds open, then exits with `status`.
    void fake_archiver(int status) {
        // The path is spelled out because `log` is assigned inside archiver_script, after this
        // body has been put together.
        std::string l = root.string() + "-bin/log";
        // The first redirection truncates the log and the later ones append, so each run leaves
        // its own record alone. `pwd -P` prints the directory with symbolic links resolved. $PPID
        // is the process that started the script, and its entries under /proc show which files it
        // still had open.
        archiver_script("for a in \"$@\"; do echo \"arg:$a\"; done > " + l + "\n" + "echo \"pwd:$(pwd -P)\" >> " + l +
                        "\n" + "echo \"dir:$QUORVANE_BACKUP_DIR\" >> " + l + "\n" +
                        "for f in /proc/$PPID/fd/*; do echo \"fd:$(readlink $f)\"; done >> " + l + "\n" + "exit " +
                        std::to_string(status) + "\n");
    }
    // Y, then the diskette prompt's key, then the key of the result's box.
    void answer_yes(const char* result) {
        // A check given to at_key runs when the key queued after it is read, so it sees the screen
        // as it stands while the program waits for that key. The first block below therefore looks
        // at the diskette prompt, the second at the result's box.
        type("y");
        at_key([] {
            EXPECT_EQ(text_at(25, 10, 32), "  Insert Diskette In Drive A:   ");
            EXPECT_EQ(text_at(33, 11, 13), std::string(13, ' '));
            EXPECT_EQ(text_at(28, 23, 25), "Press Any Key To Continue");
            EXPECT_EQ(test::bg_at(40, 12), 3);
        });
        type("x");
        at_key([result] {
            EXPECT_NE(row_text(15).find(std::string(" . . ") + result + " . ."), std::string::npos)
                << test::screen_dump();
            EXPECT_EQ(row_text(10), "");
        });
        // A failed ASSERT leaves this helper but not the test that called it; the check of the
        // cleared screen is then skipped.
        ASSERT_TRUE(run_screen(back_up, "x"));
        expect_cleared();
    }
    // Blank rows alone would not show a full reset, so the current attribute must also be back at
    // 0x07, light grey on black.
    void expect_cleared() {
        for (int r = 1; r <= 25; ++r) EXPECT_EQ(row_text(r), "") << r;
        EXPECT_EQ(video.attribute, 0x07);
    }
    // The lines printed once the terminal is restored: standard output, then standard error.
    std::pair<std::string, std::string> after_restore() {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        // The shutdown has to happen while both streams are captured, because that is when the
        // closing line is printed. A test that goes on to another back-up must install the
        // scripted console again first.
        console_shutdown();
        std::string out = ::testing::internal::GetCapturedStdout();
        return {out, ::testing::internal::GetCapturedStderr()};
    }
    fsys::path backups, log;
};

TEST_F(back_up_test, the_question_takes_only_y_or_n) {
    // This archiver would succeed and leave a log if it were started, so the missing log at the
    // end proves that N started nothing.
    fake_archiver(0);
    at_key([] {
        EXPECT_EQ(row_text(1).find("DATA BACK-UP OPTION"), 29u);
        EXPECT_EQ(text_at(25, 10, 32), "Do You Wish To Back Up Your Data");
        EXPECT_EQ(text_at(33, 11, 13), "(Y)es or (N)o");
        EXPECT_EQ(test::fg_at(25, 10), 0);
        EXPECT_EQ(test::bg_at(25, 10), 3);
        EXPECT_EQ(test::fg_at(34, 11), 128);
        EXPECT_EQ(test::fg_at(43, 11), 128);
        EXPECT_EQ(test::fg_at(35, 11), 0);
        EXPECT_EQ(test::bg_at(1, 20), 3);
        EXPECT_EQ(wherex(), 34);
        EXPECT_EQ(wherey(), 11);
    });
    // None of these keys may answer the question; the check queued next sees it still standing.
    // The last one is a two-byte key that begins with a zero byte, hence the explicit length 2: a
    // plain literal would end at the zero.
    type(test::esc + "x" + test::enter + "Q" + std::string("\0\x48", 2));
    at_key([] { EXPECT_EQ(text_at(25, 10, 32), "Do You Wish To Back Up Your Data"); });
    ASSERT_TRUE(run_screen(back_up, "n"));
    expect_cleared();
    EXPECT_FALSE(fsys::exists(log));
    EXPECT_FALSE(fsys::exists(backups));
}

TEST_F(back_up_test, the_archiver_gets_the_four_arguments_in_the_data_root) {
    fake_archiver(0);
    std::string cwd = fsys::current_path().string();
    answer_yes("Data Has Been Backed-Up");
    std::string got = read_text(log);
    // The part before "pwd:" holds the argument lines alone, so an extra, missing or reordered
    // argument fails the comparison. The pattern *.* has to arrive as typed, not expanded into
    // file names.
    EXPECT_EQ(got.substr(0, got.find("pwd:")), "arg:-u\narg:-&rP\narg:a:\\purback.zip\narg:*.*\n");
    EXPECT_NE(got.find("pwd:" + fsys::canonical(root).string() + "\n"), std::string::npos) << got;
    EXPECT_NE(got.find("dir:" + backups.string() + "\n"), std::string::npos) << got;
    // Without this the next check would also pass when no open files had been listed at all.
    ASSERT_NE(got.find("fd:"), std::string::npos) << got;
    EXPECT_EQ(got.find("/data/"), std::string::npos) << "a data file was open:\n" << got;
    // The archiver ran in the data root, but the program's own directory must be what it was
    // before.
    EXPECT_EQ(fsys::current_path().string(), cwd);
}

TEST_F(back_up_test, a_failed_back_up_says_so) {
    struct failure_case {
        const char* what;
        // Run inside the loop just before the back-up, since each case overwrites the archiver
        // setting of the one before.
        std::function<void()> arrange;
    };
    const failure_case cases[] = {
        {"exits with a failure", [this] { fake_archiver(3); }},
        {"killed by a signal", [this] { archiver_script("kill -TERM $$\n"); }},
        {"missing", [this] { app_settings.archiver = (root / "no-such-archiver").string(); }},
        {"not executable",
         [this] {
             // Exit status 0 would count as a success, so the failure can come from the missing
             // execute permission alone.
             fake_archiver(0);
             fsys::permissions(app_settings.archiver, fsys::perms::owner_read);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        answer_yes("Data Back-Up FAILED");
    }
}

TEST_F(back_up_test, the_shipped_archiver_writes_and_updates_a_zip_archive) {
    EXPECT_EQ(fsys::path(archiver_path()).filename(), "quorvane-archiver");
    ASSERT_TRUE(fsys::exists(archiver_path())) << archiver_path();
    write_file("data/vendor.dat", std::string(116, 'V'));
    write_file("data/categor.dat", "AB");
    write_file("purch/1005.PUR", std::string(309, 'P'));
    write_file("porders.idx", "1234");
    answer_yes("Data Has Been Backed-Up");

    std::string zip = (backups / "purback.zip").string();
    ASSERT_TRUE(fsys::exists(zip));
    EXPECT_EQ(run("unzip -tq '" + zip + "' >/dev/null"), 0);
    // unzip -p writes the member's bare bytes to the pipe and cmp compares them with the file on
    // disk. The status of a pipeline is that of its last command, here cmp.
    EXPECT_EQ(run("unzip -p '" + zip + "' data/vendor.dat | cmp -s - '" + path("data/vendor.dat").string() + "'"), 0);
    EXPECT_EQ(run("unzip -p '" + zip + "' purch/1005.PUR | cmp -s - '" + path("purch/1005.PUR").string() + "'"), 0);
    // The last two names are not written by this test; they must be in the archive as well.
    for (const char* f : {"porders.idx", "data/categor.dat", "data/printer.cfg", "data/postart.dat"})
        EXPECT_EQ(run("unzip -l '" + zip + "' '" + std::string(f) + "' >/dev/null"), 0) << f;
    // unzip fails when the named member is not in the archive, so a non-zero status means the lock
    // file was left out.
    EXPECT_NE(run("unzip -l '" + zip + "' .quorvane.lock >/dev/null 2>&1"), 0);

    // The second back-up brings a changed file up to date and keeps the others.
    write_file("data/vendor.dat", std::string(232, 'W'));
    // Times in a zip archive go in steps of two seconds, so a file rewritten moments later could
    // look no newer than its entry. An hour ahead leaves no doubt.
    fsys::last_write_time(path("data/vendor.dat"), fsys::file_time_type::clock::now() + std::chrono::hours(1));
    answer_yes("Data Has Been Backed-Up");
    EXPECT_EQ(run("unzip -tq '" + zip + "' >/dev/null"), 0);
    EXPECT_EQ(run("unzip -p '" + zip + "' data/vendor.dat | cmp -s - '" + path("data/vendor.dat").string() + "'"), 0);
    EXPECT_EQ(run("unzip -l '" + zip + "' purch/1005.PUR >/dev/null"), 0);

    // Nothing changed: still a success.
    answer_yes("Data Has Been Backed-Up");
}

// The archiver's output goes to purback.log, never to the screen; after the end one line
// names the archive, or the log that says why there is none.
TEST_F(back_up_test, the_archiver_output_is_logged_and_the_outcome_named_after_the_end) {
    write_file("data/vendor.dat", std::string(116, 'V'));
    answer_yes("Data Has Been Backed-Up");
    auto [out, err] = after_restore();
    EXPECT_EQ(out, "quorvane: data backed up to " + backups.string() + "/purback.zip\n");
    EXPECT_EQ(err, "");
    std::string logged = read_text(backups / "purback.log");
    EXPECT_NE(logged.find("adding: data/vendor.dat"), std::string::npos) << logged;
    EXPECT_NE(logged.find(" -u -&rP a:\\purback.zip *.*\n"), std::string::npos) << logged;
    EXPECT_NE(logged.find("== exit status 0\n"), std::string::npos) << logged;

    const struct {
        const char* what;
        std::function<void()> arrange;
        // Where the log is expected: in the back-up directory when there is one, otherwise in the
        // data root.
        fsys::path log;
        const char* says;
    } failures[] = {
        {"exits with a failure", [this] { archiver_script("echo 'zip error: disk full' >&2; exit 3\n"); },
         backups / "purback.log", "zip error: disk full\n== exit status 3\n"},
        {"missing, no back-up directory yet",
         [this] {
             // The successful back-up above created this directory; without it the log has to go
             // to the data root.
             fsys::remove_all(backups);
             app_settings.archiver = (root / "no-such-archiver").string();
         },
         root / "purback.log", "== could not be started: No such file or directory\n"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.what);
        // after_restore has shut the console down, so each round needs a new one.
        test::install_scripted_console();
        f.arrange();
        answer_yes("Data Back-Up FAILED");
        auto [fail_out, fail_err] = after_restore();
        EXPECT_EQ(fail_out, "");
        EXPECT_EQ(fail_err, "quorvane: the data back-up failed; see " + f.log.string() + "\n");
        std::string text = read_text(f.log);
        EXPECT_NE(text.find(f.says), std::string::npos) << text;
    }
    // A log left in the data root is not backed up.
    app_settings.archiver.clear();
    test::install_scripted_console();
    // The last failure removed this directory and left its purback.log in the data root, which is
    // the file that must stay out of the archive.
    fsys::create_directories(backups);
    answer_yes("Data Has Been Backed-Up");
    EXPECT_NE(run("unzip -l '" + (backups / "purback.zip").string() + "' purback.log >/dev/null 2>&1"), 0);
}

TEST_F(back_up_test, the_shipped_archiver_refuses_a_directory_inside_the_data_root) {
    app_settings.backup_to = (root / "backups").string();
    answer_yes("Data Back-Up FAILED");
    // The refusal must come before anything is created in the data root.
    EXPECT_FALSE(fsys::exists(root / "backups"));
}

}  // namespace
}  // namespace qv
