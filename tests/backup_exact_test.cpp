// The shipped archiver's archive is always an exact copy of the data root it reports: after a
// restore of older data, for two roots, and when the archiver is killed at each of its steps
// or sent a signal at a random moment (the archive then the old one or the new one, whole).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "store/settings.h"
#include "tests/command_run.h"
#include "tests/interruption.h"
#include "tests/po_fixture.h"
#include "utility/back_up.h"

namespace qv {
namespace {

namespace fsys = std::filesystem;
using namespace test;

class exact_back_up : public command_root {
  protected:
    void SetUp() override {
        command_root::SetUp();
        backups = root.string() + "-backup";
    }
    void TearDown() override {
        std::error_code ec;
        const std::string name = root.filename().string();
        for (const auto& e : fsys::directory_iterator(root.parent_path()))
            if (e.path().filename().string().rfind(name + ".", 0) == 0 ||
                e.path().filename().string().rfind(name + "-", 0) == 0)
                if (e.path() != scratch) fsys::remove_all(e.path(), ec);
        command_root::TearDown();
    }
    // The shipped archiver run in `dir` as the back-up runs it, into `to`; its exit status.
    int back_up(const fsys::path& dir, const fsys::path& to, const std::string& env = "") {
        const std::string line = "cd '" + dir.string() + "' && " + env + " QUORVANE_BACKUP_DIR='" + to.string() +
                                 "' '" + archiver_path() + "' -u '-&rP' 'a:\\purback.zip' '*.*' >>'" +
                                 (scratch / "log").string() + "' 2>&1";
        const int status = std::system(line.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The archive holds exactly the files of `dir` (the lock left out), byte for byte.
    void expect_exact(const fsys::path& zip, const fsys::path& dir) {
        SCOPED_TRACE(zip.string() + " for " + dir.string());
        EXPECT_EQ(shell_output("unzip -tqq '" + zip.string() + "' >/dev/null && echo ok"), "ok\n");
        const auto files = tree_bytes(dir);
        std::string want;
        for (const auto& [name, bytes] : files) want += name + "\n";
        EXPECT_EQ(shell_output("unzip -Z1 '" + zip.string() + "' | grep -v '/$' | LC_ALL=C sort"), want);
        const fsys::path out = scratch / "extracted";
        fsys::remove_all(out);
        ASSERT_EQ(shell_output("unzip -qq '" + zip.string() + "' -d '" + out.string() + "' && echo ok"), "ok\n");
        EXPECT_TRUE(tree_bytes(out) == files);
        fsys::remove_all(out);
    }
    // A vendor file and PO `number`, sound as `check` sees them.
    void data(const fsys::path& dir, int number, const char* zip = "62701") {
        fsys::create_directories(dir / "data");
        fsys::create_directories(dir / "purch");
        spill(dir / "data/vendor.dat", bytes_of(vendor_of(zip)));
        spill(dir / "purch" / (std::to_string(number) + ".PUR"),
              po_file_bytes(posting_of(static_cast<float>(number)), vendor_of(zip), ship_to_of(), numbered_lines(3)));
    }
    fsys::path backups;
};

TEST_F(exact_back_up, after_a_restore_of_older_data_the_archive_holds_that_data) {
    data(root, 1000);
    ASSERT_EQ(back_up(root, backups), 0);
    fsys::copy_file(backups / "purback.zip", scratch / "older.zip");
    // Newer data, with newer file times.
    data(root, 1001, "10001");
    ASSERT_EQ(back_up(root, backups), 0);
    expect_exact(backups / "purback.zip", root);

    const auto restored = run("restore '" + (scratch / "older.zip").string() + "'");
    ASSERT_EQ(restored.status, 0) << restored.out << restored.err;
    EXPECT_FALSE(fsys::exists(root / "purch/1001.PUR"));
    ASSERT_EQ(back_up(root, backups), 0);
    expect_exact(backups / "purback.zip", root);
    // The same data again: nothing to do, and still exact.
    EXPECT_EQ(back_up(root, backups), 12);
    expect_exact(backups / "purback.zip", root);
}

TEST_F(exact_back_up, two_roots_keep_their_back_ups_apart) {
    const fsys::path second = root.string() + "-second";
    data(root, 1000);
    data(second, 2000);
    // By default each root's back-ups are beside it.
    app_settings.backup_to.clear();
    app_settings.root = root.string();
    const std::string first_dir = backup_directory();
    app_settings.root = second.string();
    const std::string second_dir = backup_directory();
    EXPECT_EQ(first_dir, root.string() + "-backup");
    EXPECT_EQ(second_dir, second.string() + "-backup");
    ASSERT_EQ(back_up(root, first_dir), 0);
    ASSERT_EQ(back_up(second, second_dir), 0);
    expect_exact(fsys::path(first_dir) / "purback.zip", root);
    expect_exact(fsys::path(second_dir) / "purback.zip", second);
    // An archive a colleague can open: the umask's permissions, not those of a temporary file.
    const mode_t mask = umask(022);
    umask(mask);
    EXPECT_EQ(fsys::status(fsys::path(first_dir) / "purback.zip").permissions() & fsys::perms::all,
              static_cast<fsys::perms>(0666 & ~mask));

    // One directory chosen for both: the second root's back-up is refused, the first's kept.
    const std::string kept = slurp(fsys::path(first_dir) / "purback.zip");
    EXPECT_EQ(back_up(second, first_dir), 16);
    EXPECT_NE(slurp(scratch / "log")
                  .find("purback.zip is the back-up of " + fsys::canonical(root).string() + ", not of " +
                        fsys::canonical(second).string() + "; back this data up to another directory"),
              std::string::npos)
        << slurp(scratch / "log");
    EXPECT_EQ(slurp(fsys::path(first_dir) / "purback.zip"), kept);
    // Each archive restores only into its own root unless asked.
    const auto o = run("restore '" + second_dir + "/purback.zip'");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("is a back-up of the data root " + fsys::canonical(second).string()), std::string::npos)
        << o.err;
}

TEST_F(exact_back_up, killed_or_stopped_the_archive_stays_whole) {
    data(root, 1000);
    for (int n = 1001; n < 1060; ++n)
        spill(root / "purch" / (std::to_string(n) + ".PUR"), std::string(2000, 'A' + n % 26));
    ASSERT_EQ(back_up(root, backups), 0);
    std::string older;
    auto temporaries = [&] {
        int n = 0;
        for (const auto& e : fsys::directory_iterator(backups))
            n += e.path().filename().string().rfind(".purback.new.", 0) == 0;
        return n;
    };
    // Each case changes the data; the archive is then the older one or exactly the new data.
    auto look = [&](const std::string& what, bool killed) {
        SCOPED_TRACE(what);
        const std::string now = slurp(backups / "purback.zip");
        if (now == older)
            EXPECT_EQ(shell_output("unzip -tqq '" + (backups / "purback.zip").string() + "' && echo ok"), "ok\n");
        else
            expect_exact(backups / "purback.zip", root);
        for (const auto& e : fsys::directory_iterator(backups))
            if (e.path().extension() == ".zip")
                EXPECT_EQ(shell_output("unzip -tqq '" + e.path().string() + "' >/dev/null && echo ok"), "ok\n")
                    << e.path();
        if (!killed) EXPECT_EQ(temporaries(), 0);
        // The next back-up clears what a kill left and is exact.
        const int next = back_up(root, backups);
        EXPECT_TRUE(next == 0 || next == 12) << next;
        EXPECT_EQ(temporaries(), 0);
        expect_exact(backups / "purback.zip", root);
    };
    int change = 0;
    auto next_data = [&] {
        spill(root / "data/vendor.dat", std::string(116, 'a' + change++ % 26));
        ASSERT_EQ(back_up(root, backups), 0);
        older = slurp(backups / "purback.zip");
        spill(root / "data/vendor.dat", std::string(116, 'A' + change++ % 26));
    };
    for (const char* step : {"archiver.written", "archiver.copied", "archiver.renamed"}) {
        next_data();
        const std::string line = "cd '" + root.string() + "' && QV_FAULT_STOP=" + step + " QUORVANE_BACKUP_DIR='" +
                                 backups.string() + "' '" + archiver_path() +
                                 "' -u '-&rP' 'a:\\purback.zip' '*.*' >/dev/null 2>&1";
        const int status = std::system(line.c_str());
        EXPECT_TRUE(WIFSIGNALED(status) || WEXITSTATUS(status) == 128 + SIGKILL) << step;
        look(step, true);
    }
    // Signals at random moments, to the archiver alone or to it and zip.
    std::mt19937 random(99);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGKILL})
        for (int trial = 0; trial < 4; ++trial) {
            next_data();
            const int at = std::uniform_int_distribution<int>(0, 100000)(random);
            const std::string what = std::string(strsignal(sig)) + " after " + std::to_string(at) + " us";
            const std::string line = "cd '" + root.string() + "' && QUORVANE_BACKUP_DIR='" + backups.string() +
                                     "' exec '" + archiver_path() +
                                     "' -u '-&rP' 'a:\\purback.zip' '*.*' >/dev/null 2>&1";
            const pid_t pid = fork();
            if (pid == 0) {
                setpgid(0, 0);
                execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
            setpgid(pid, pid);
            std::this_thread::sleep_for(std::chrono::microseconds(at));
            kill(trial % 2 ? -pid : pid, sig);
            int status;
            waitpid(pid, &status, 0);
            kill(-pid, SIGKILL);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // zip, when only the archiver was signalled
            look(what, sig == SIGKILL);
        }
}

}  // namespace
}  // namespace qv
