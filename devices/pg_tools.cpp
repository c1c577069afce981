/*
 * Runs PostgreSQL client programs as child processes and rotates the dumps they make.
 * dump_database has run_pg_tool write a new dump under a temporary name, and moves it into place
 * only after exit status 0. The dump already there is first set aside under a time stamp, and the
 * oldest stamped copies are then pruned.
 */
#include "devices/pg_tools.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "devices/spawn.h"
#include "store/db.h"

extern char** environ;

namespace qv {

namespace {

namespace fs = std::filesystem;

// Nanoseconds are padded to nine digits, so every stamp has the same width and two from the same
// second still compare in order as text.
std::string stamp() {
    char text[48] = "";
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    char nanos[16];
    std::snprintf(nanos, sizeof nanos, "-%09ld", now.tv_nsec);
    return std::string(text) + nanos;
}

}  // namespace

int run_pg_tool(const char* tool, const std::string& conninfo, const std::vector<std::string>& args, int output) {
    std::string password;
    const std::string without = db::conninfo_without_password(conninfo, password);
    std::vector<std::string> argv{tool};
    argv.insert(argv.end(), args.begin(), args.end());
    if (!without.empty()) argv.push_back("--dbname=" + without);
    std::vector<std::string> env;
    // An inherited PGPASSWORD is left out even when conninfo carries none, so the tool sees the
    // connection's own password or no variable at all.
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).substr(0, 11) != "PGPASSWORD=") env.emplace_back(*e);
    if (!password.empty()) env.push_back("PGPASSWORD=" + password);
    spawn_request r{argv, &env, ""};
    r.output = output;
    const pid_t pid = spawn_program(r);
    return pid > 0 ? wait_program(pid) : -1;
}

bool dump_database(const std::string& conninfo, const std::string& dir, int keep, int output) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    const std::string target = dir + "/" + dump_name, fresh = target + ".new";
    if (run_pg_tool("pg_dump", conninfo, {"--format=custom", "--file=" + fresh}, output) != 0) {
        fs::remove(fresh, ec);
        return false;
    }
    // With `keep` 0 no copy is made, and the rename below replaces the old dump.
    if (keep > 0 && fs::exists(target, ec)) fs::rename(target, dir + "/purback-" + stamp() + ".dump", ec);
    fs::rename(fresh, target, ec);
    if (ec) return false;
    // The newest `keep` dated copies stay; their names sort as they were made.
    std::vector<std::string> copies;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        if (name.starts_with("purback-") && name.ends_with(".dump") && !name.starts_with("purback-before"))
            copies.push_back(e.path().string());
    }
    std::sort(copies.begin(), copies.end());
    // Oldest first: of 5 copies with `keep` 3, indexes 0 and 1 go, since 2 + 3 is not below 5.
    for (size_t i = 0; i + static_cast<size_t>(keep) < copies.size(); ++i) fs::remove(copies[i], ec);
    return true;
}

}  // namespace qv
