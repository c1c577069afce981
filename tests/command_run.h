#pragma once
// Running the built program's commands in the tests: status and both output streams, and
// a data root with a scratch directory beside it for the commands' files and outputs.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/harness.h"

namespace qv::test {

struct command_outcome {
    int status;
    std::string out, err;
};

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void spill(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// Standard output of a shell command line (fixed text and paths of the test only).
inline std::string shell_output(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
    return out;
}

// `quorvane ARGS` run by the shell (ARGS quoted by the caller), in the comma-decimal locale;
// `scratch` holds its two outputs.
inline command_outcome quorvane(const std::string& args, const std::filesystem::path& scratch) {
    const auto out = scratch / "cmd.out", err = scratch / "cmd.err";
    std::string line = "LC_ALL=de_DE.UTF-8 " + std::string(QV_BINARY) + " " + args + " >'" + out.string() + "' 2>'" +
                       err.string() + "'";
    int status = std::system(line.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
}

// Every file under `dir` with its bytes, for "nothing changed" comparisons (the lock file,
// which holds nothing, left out).
inline std::map<std::string, std::string> tree_bytes(const std::filesystem::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file() && e.path().filename() != ".quorvane.lock")
            files[std::filesystem::relative(e.path(), dir).string()] = slurp(e.path());
    return files;
}

// A data root left closed (the commands open it), with ROOT-io beside it as the scratch.
class command_root : public data_root {
  protected:
    void SetUp() override {
        open = false;
        data_root::SetUp();
        scratch = root.string() + "-io";
        std::filesystem::create_directories(scratch);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(scratch, ec);
        data_root::TearDown();
    }
    // `quorvane ARGS --root ROOT`.
    command_outcome run(const std::string& args) { return quorvane(args + " --root '" + root.string() + "'", scratch); }

    std::filesystem::path scratch;
};

}  // namespace qv::test
