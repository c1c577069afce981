// The printer ports mapped to their targets: spool files, paths appended to, commands fed on
// their standard input, the text-device line ends, and failures of each kind.
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "devices/printer_device.h"
#include "store/settings.h"
#include "tests/harness.h"

namespace qv {
namespace {

using namespace test;

class printer_device : public data_root {
  protected:
    // Writes `text` to port `port` and closes it; the result of the close.
    static bool print_to(int port, const std::string& text) {
        FILE* f = open_printer(port);
        EXPECT_NE(f, nullptr) << app_settings.lpt[port];
        if (!f) return false;
        std::fwrite(text.data(), 1, text.size(), f);
        return close_printer(f);
    }
};

TEST_F(printer_device, spool_files_are_appended_with_crlf_line_ends) {
    write_file("LPT1.PRN", "old\r\n");
    ASSERT_TRUE(print_to(1, "A\tB\nC\f\n\n"));
    ASSERT_TRUE(print_to(2, "two\n"));
    EXPECT_EQ(file_bytes("LPT1.PRN"), "old\r\nA\tB\r\nC\f\r\n\r\n");
    EXPECT_EQ(file_bytes("LPT2.PRN"), "two\r\n");
    app_settings.lpt[1] = path("elsewhere.txt").string();
    ASSERT_TRUE(print_to(1, "x\n"));
    ASSERT_TRUE(print_to(1, "y\n"));
    EXPECT_EQ(file_bytes("elsewhere.txt"), "x\r\ny\r\n");
}

// A long job is written on a thread of its own, block after block: the bytes keep their
// order, and a block the disk refuses fails the job.
TEST_F(printer_device, a_long_job_keeps_its_order_and_a_refused_write_fails_it) {
    std::string text, printed;
    for (int i = 0; i < 200000; ++i) {
        const std::string line = "LINE " + std::to_string(i);
        text += line + "\n";
        printed += line + "\r\n";
    }
    ASSERT_TRUE(print_to(1, text));
    EXPECT_EQ(file_bytes("LPT1.PRN"), printed);
    // A file that may not grow past 1 MB: the writes past it are refused.
    std::filesystem::remove(path("LPT1.PRN"));
    const auto print_within_a_megabyte = [&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit most = {1 << 20, 1 << 20};
        setrlimit(RLIMIT_FSIZE, &most);
        return print_to(1, text);
    };
    EXPECT_EXIT(std::_Exit(print_within_a_megabyte() ? 1 : 0), testing::ExitedWithCode(0), "");
    EXPECT_EQ(file_bytes("LPT1.PRN"), printed.substr(0, 1 << 20));
}

TEST_F(printer_device, command_receives_the_bytes_on_its_standard_input) {
    app_settings.lpt[2] = "|tee  " + path("piped.txt").string();
    ASSERT_TRUE(print_to(2, std::string(200000, 'x') + "\nend\n"));
    EXPECT_EQ(file_bytes("piped.txt"), std::string(200000, 'x') + "\r\nend\r\n");
}

TEST_F(printer_device, failures_are_reported_not_fatal) {
    struct sigaction before;
    sigaction(SIGPIPE, nullptr, &before);

    // A command that fails, and one that stops reading: the close says so, the program lives.
    for (const char* command : {"|false", "|head -c 10"}) {
        app_settings.lpt[1] = command;
        FILE* f = open_printer(1);
        ASSERT_NE(f, nullptr) << command;
        for (int i = 0; i < 2000; ++i) std::fprintf(f, "%0999d\n", i);
        EXPECT_FALSE(close_printer(f)) << command;
    }
    // Targets that cannot be opened or started, and ports without a target.
    for (const std::string& target : {std::string("|no-such-command-for-quorvane"), std::string("|"),
                                      path("no-dir/out.prn").string(), path("purch").string()}) {
        app_settings.lpt[1] = target;
        EXPECT_EQ(open_printer(1), nullptr) << target;
    }
    EXPECT_EQ(open_printer(0), nullptr);
    EXPECT_EQ(open_printer(3), nullptr);

    struct sigaction after;
    sigaction(SIGPIPE, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
}  // namespace qv
