// quorvane restore --database=URI [DUMP]: the database replaced by a dump the back-up made,
// its data as it was dumped aside first, all in one transaction.
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include "commands/cli.h"
#include "commands/command.h"
#include "commands/db_restore.h"
#include "devices/pg_tools.h"
#include "store/db.h"
#include "store/db_schema.h"

namespace qv::cmd {

std::string restore_stamp() {
    char text[32];
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// The order is what protects the data: the dump is proved readable, then the present data is
// dumped aside, and only then is the database replaced.
int restore_database(const cli& c, const std::string& dump, const std::string& backup_dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // With `ec` given, a path that is missing or cannot be looked at yields false instead of an
    // exception.
    if (!fs::is_regular_file(dump, ec)) {
        c.error("no dump %s", dump.c_str());
        return status_problems;
    }
    // pg_restore's messages go to our standard error.
    if (run_pg_tool("pg_restore", "", {"--list", "--file=/dev/null", dump}, 2) != 0) {
        c.error("%s is not a dump pg_restore can read; nothing was changed", dump.c_str());
        return status_problems;
    }
    // A failure is not looked at here; without the directory pg_dump cannot write its file, and
    // that stops the restore below.
    fs::create_directories(backup_dir, ec);
    std::string aside = backup_dir + "/purback-before-restore-" + restore_stamp() + ".dump";
    // The stamp counts whole seconds, so a second restore within one finds the name taken and gets
    // "-2", then "-3".
    for (int n = 2; fs::exists(aside, ec); ++n)
        aside = backup_dir + "/purback-before-restore-" + restore_stamp() + "-" + std::to_string(n) + ".dump";
    if (run_pg_tool("pg_dump", c.database(), {"--format=custom", "--file=" + aside}, 2) != 0) {
        c.error("cannot keep the data of %s aside in %s; nothing was changed", c.shown_database().c_str(),
                aside.c_str());
        return status_problems;
    }
    // --clean drops what is there and --if-exists keeps a missing object from being an error.
    // --exit-on-error with --single-transaction makes the first failure roll everything back,
    // which the message below relies on.
    if (run_pg_tool("pg_restore", c.database(),
                    {"--clean", "--if-exists", "--single-transaction", "--exit-on-error", "--no-owner", dump},
                    2) != 0) {
        c.error("%s could not be restored; the data is as it was (also kept in %s)", dump.c_str(), aside.c_str());
        return status_problems;
    }
    std::string why;
    auto conn = db::connection::connect(c.database(), why);
    // The dump is already in the database here, so a failure says "restored, but" and undoes
    // nothing.
    if (!conn || !db::schema_ready(*conn, why)) {
        c.error("restored, but %s", why.c_str());
        return status_problems;
    }
    std::printf("restored %s into %s; the data it held is in %s\n", dump.c_str(), c.shown_database().c_str(),
                aside.c_str());
    return std::fflush(stdout) == 0 ? status_ok : status_problems;
}

}  // namespace qv::cmd
