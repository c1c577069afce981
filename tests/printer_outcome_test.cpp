// What a print run leaves behind it: the line naming a port's own spool file, the reason of
// a failed target in printer.log with one line naming the log, commands split as a shell
// splits words, and the spooler's job titled with its POs.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "devices/printer_device.h"
#include "shell/console/console.h"
#include "store/settings.h"
#include "store/settings_file.h"
#include "tests/command_run.h"
#include "tests/po_fixture.h"

namespace qv {
namespace {

using namespace test;

class printer_outcome : public data_root {
  protected:
    void SetUp() override {
        data_root::SetUp();
        app_settings.backup_to = path("backup").string();
        std::filesystem::create_directories(path("backup"));
    }
    void TearDown() override {
        if (!saved_path.empty()) setenv("PATH", saved_path.c_str(), 1);
        data_root::TearDown();
    }
    // Prints `text` and the POs on port 1: whether the job was opened and closed whole.
    bool print(const std::string& text, std::initializer_list<float> pos = {}) {
        FILE* f = open_printer(1);
        if (!f) return false;
        std::fputs(text.c_str(), f);
        for (float n : pos) {
            po_document po{posting_of(n),
                           vendor_of("627011234"),
                           ship_to_of(),
                           {true, true, true},
                           {line_of("A100", "WIDGET", 3, 2.50f)}};
            print_po_on(f, po);
        }
        return close_printer(f);
    }
    // The lines printed once the terminal is restored: standard output, then standard error.
    std::pair<std::string, std::string> after_restore() {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        console_shutdown();
        std::string out = ::testing::internal::GetCapturedStdout();
        return {out, ::testing::internal::GetCapturedStderr()};
    }
    // A stand-in for the spooler's client, first on PATH: its arguments one a line to
    // NAME.args, its input to NAME.in.
    void spooler(const char* name) {
        const std::filesystem::path bin = path("bin");
        std::filesystem::create_directories(bin);
        const std::string out = path(name).string();
        spill(bin / name,
              "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" + out + ".args'\ncat > '" + out + ".in'\n");
        std::filesystem::permissions(bin / name, std::filesystem::perms::owner_all);
        if (saved_path.empty()) saved_path = std::getenv("PATH");
        setenv("PATH", (bin.string() + ":" + saved_path).c_str(), 1);
    }
    std::string saved_path;
};

TEST_F(printer_outcome, a_ports_own_spool_file_is_named_once_after_the_end) {
    ASSERT_TRUE(print("one\n"));
    ASSERT_TRUE(print("two\n"));
    app_settings.lpt[2] = path("chosen.prn").string();
    FILE* f = open_printer(2);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(close_printer(f));
    auto [out, err] = after_restore();
    EXPECT_EQ(out, "quorvane: LPT1 printed to " + path("LPT1.PRN").string() + "\n");
    EXPECT_EQ(err, "");
}

TEST_F(printer_outcome, a_failed_target_keeps_its_reason_in_printer_log) {
    const std::string log = path("backup/printer.log").string();
    const struct {
        std::string target;
        bool opens;
        std::string reason;  // in the log, after the line naming the port and target
    } cases[] = {
        {"|sh -c 'echo \"lp: The printer or class does not exist.\" >&2; exit 1'", true,
         "lp: The printer or class does not exist.\n== sh -c echo \"lp: The printer or class does not exist.\" >&2; "
         "exit 1 ended with status 1\n"},
        {"|sh -c 'kill -TERM $$'", true, "ended by signal 15\n"},
        {"|head -c 1", true, "0\n== head -c 1 did not take the whole job: Broken pipe\n"},
        {"pdf|sh -c 'cat >/dev/null; echo no paper >&2; exit 2'", true, "no paper\n== sh -c"},
        {"pdf:" + path("no-dir").string() + "/", false,
         "cannot write in " + path("no-dir").string() + ": No such file or directory\n"},
        {path("no-dir/out.prn").string(), false, "cannot open " + path("no-dir/out.prn").string() + ": No such file"},
        {"|no-such-program-qv -x", false, "cannot start no-such-program-qv: no such program\n"},
        {"|lp -t \"unclosed", false, "cannot split 'lp -t \"unclosed' into words: "},
    };
    for (const auto& c : cases) {
        install_scripted_console();
        std::filesystem::remove(log);
        app_settings.lpt[1] = c.target;
        FILE* f = open_printer(1);
        EXPECT_EQ(f != nullptr, c.opens) << c.target;
        if (f) {
            for (int i = 0; i < 2000; ++i) std::fprintf(f, "%0999d\n", i);
            EXPECT_FALSE(close_printer(f)) << c.target;
        }
        const std::string logged = slurp(log);
        EXPECT_NE(logged.find(" LPT1 " + c.target + "\n"), std::string::npos) << logged;
        EXPECT_NE(logged.find(c.reason), std::string::npos) << c.target << "\n" << logged;
        auto [out, err] = after_restore();
        EXPECT_EQ(out, "");
        EXPECT_EQ(err, "quorvane: LPT1 did not print; see " + log + "\n") << c.target;
    }
    // A PDF that cannot be made (its logo unreadable) starts no command at all.
    install_scripted_console();
    std::string error;
    ASSERT_TRUE(read_settings_text("[company]\nname = \"A\"\nlogo = \"" + path("none.png").string() + "\"\n", "config",
                                   setting_origin::user_file, error))
        << error;
    app_settings.lpt[1] = "pdf|tee " + path("never.pdf").string();
    EXPECT_FALSE(print("", {1000}));
    EXPECT_FALSE(std::filesystem::exists(path("never.pdf")));
    EXPECT_NE(slurp(log).find("cannot read the logo " + path("none.png").string()), std::string::npos) << slurp(log);
    clear_settings();

    // With no back-up directory yet the log is in the data root.
    std::filesystem::remove_all(path("backup"));
    install_scripted_console();
    app_settings.lpt[1] = "|false";
    EXPECT_FALSE(print("x\n"));
    EXPECT_NE(slurp(path("printer.log")).find("== false ended with status 1\n"), std::string::npos);
}

TEST_F(printer_outcome, commands_are_split_as_a_shell_splits_words) {
    app_settings.lpt[1] = "|tee \"" + path("with space.prn").string() + "\" '" + path("it").string() + "'\\''s.prn' " +
                          path("plain\\ too.prn").string();
    ASSERT_TRUE(print("quoted\n"));
    EXPECT_EQ(slurp(path("with space.prn")), "quoted\r\n");
    EXPECT_EQ(slurp(path("it's.prn")), "quoted\r\n");
    EXPECT_EQ(slurp(path("plain too.prn")), "quoted\r\n");
    // Nothing is expanded: no variables, no globs, no command.
    app_settings.lpt[1] = "|tee " + path("$HOME*`id`").string();
    ASSERT_TRUE(print("literal\n"));
    EXPECT_EQ(slurp(path("$HOME*`id`")), "literal\r\n");
}

TEST_F(printer_outcome, the_spoolers_job_is_titled_with_its_pos) {
    spooler("lp");
    spooler("lpr");
    const struct {
        std::string target;
        std::initializer_list<float> pos;
        const char* args;  // of the client, one a line
        const char* client;
    } cases[] = {
        {"|lp -d office", {1000, 1001, 1002, 1005}, "-t\nPurchase orders 1000-1002, 1005\n-d\noffice\n", "lp"},
        {"pdf|lp -d office", {1042}, "-t\nPurchase order 1042\n-d\noffice\n", "lp"},
        {"|lp -d office -t \"Purchase orders\"", {1000}, "-d\noffice\n-t\nPurchase orders\n", "lp"},
        {"|lpr -P office", {}, "-T\nQuorvane report\n-P\noffice\n", "lpr"},
    };
    for (const auto& c : cases) {
        app_settings.lpt[1] = c.target;
        ASSERT_TRUE(print(std::string(c.pos.size() ? "" : "REPORT\n"), c.pos)) << c.target;
        EXPECT_EQ(slurp(path((std::string(c.client) + ".args").c_str())), c.args) << c.target;
    }
    EXPECT_EQ(slurp(path("lpr.in")), "REPORT\r\n");
    // A run that printed nothing starts no job.
    std::filesystem::remove(path("lp.args"));
    app_settings.lpt[1] = "|lp -d office";
    ASSERT_TRUE(print(""));
    EXPECT_FALSE(std::filesystem::exists(path("lp.args")));
}

}  // namespace
}  // namespace qv
