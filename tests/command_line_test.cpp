// The program's command line, run as a user runs it: options in every GNU spelling, the
// usage errors with their status 2, the version lines and a help text that cannot be written.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

namespace fsys = std::filesystem;

struct outcome {
    int status;
    std::string out, err;
};

std::string read_text(const fsys::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs the built program with `args` (a shell word list) and standard input not a terminal,
// so a run that got past the options ends at once with status 32.
outcome run_quorvane(const std::string& args, const std::string& stdout_to = "") {
    fsys::path dir = fsys::temp_directory_path() / ("qv-cli-" + std::to_string(getpid()));
    fsys::create_directories(dir);
    std::string out = stdout_to.empty() ? (dir / "out").string() : stdout_to;
    std::string line = "cd " + dir.string() + " && HOME=" + dir.string() + " " QV_BINARY " " + args + " </dev/null >" +
                       out + " 2>" + (dir / "err").string();
    int status = std::system(line.c_str());
    outcome o{WIFEXITED(status) ? WEXITSTATUS(status) : -1, stdout_to.empty() ? read_text(out) : "",
              read_text(dir / "err")};
    fsys::remove_all(dir);
    return o;
}

const char try_line[] = "Try 'quorvane --help' for more information.\n";

TEST(command_line, usage_errors_name_the_fault_and_end_with_status_2) {
    struct {
        const char* args;
        const char* first_line;
    } cases[] = {
        {"--x", "quorvane: unrecognized option '--x'\n"},
        {"-x", "quorvane: invalid option -- 'x'\n"},
        {"--l=FILE", "quorvane: option '--l=FILE' is ambiguous; possibilities: '--lpt1' '--lpt2'\n"},
        {"--root", "quorvane: option '--root' requires an argument\n"},
        {"--init=yes", "quorvane: option '--init' doesn't allow an argument\n"},
        {"frobnicate", "quorvane: unknown command 'frobnicate'\n"},
        {"--init stray", "quorvane: extra operand 'stray'\n"},
        {"-- --help", "quorvane: extra operand '--help'\n"},
    };
    for (const auto& c : cases) {
        outcome o = run_quorvane(c.args);
        EXPECT_EQ(o.status, 2) << c.args;
        EXPECT_EQ(o.err, std::string(c.first_line) + try_line) << c.args;
        EXPECT_EQ(o.out, "") << c.args;
    }
}

TEST(command_line, every_spelling_of_an_option_is_taken) {
    // Past the options the program needs a terminal: status 32 shows they were all accepted.
    for (const char* args : {"--root=r --init", "--root r --init", "--ro r --in", "--root r --init --",
                             "--lpt1=a --lpt2 b --archiver=/bin/true --backup-to x --root=r --init"}) {
        outcome o = run_quorvane(args);
        EXPECT_EQ(o.status, 32) << args << ": " << o.err;
    }
}

TEST(command_line, version_and_help) {
    outcome v = run_quorvane("--version");
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out.substr(0, v.out.find('\n')), "quorvane 1.2");
    EXPECT_NE(v.out.find("\nCopyright (C) "), std::string::npos) << v.out;
    EXPECT_NE(v.out.find("\nLicense MIT"), std::string::npos) << v.out;
    EXPECT_EQ(run_quorvane("--vers").out, v.out);

    for (const char* args : {"--help", "-h", "--he", "--root=r --help"}) {
        outcome h = run_quorvane(args);
        EXPECT_EQ(h.status, 0) << args;
        EXPECT_EQ(h.out.rfind("Usage: quorvane [OPTION]...\n", 0), 0u) << args;
        for (const char* opt : {"--root=DIR", "--init", "--lpt1=TARGET", "--lpt2=TARGET", "--archiver=PATH",
                                "--backup-to=DIR", "--version"})
            EXPECT_NE(h.out.find(opt), std::string::npos) << opt;
        EXPECT_EQ(h.err, "");
    }
}

TEST(command_line, help_or_version_that_cannot_be_written_ends_with_status_1) {
    for (const char* args : {"--help", "--version"}) {
        outcome o = run_quorvane(args, "/dev/full");
        EXPECT_EQ(o.status, 1) << args;
        EXPECT_NE(o.err.find("quorvane: write error"), std::string::npos) << o.err;
    }
}

}  // namespace
