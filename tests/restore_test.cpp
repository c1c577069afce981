// quorvane restore: a real archive of the shipped archiver put back after the data was
// spoiled, the spoiled data kept aside; a corrupt archive and a locked root refused; and the
// archiver's dated copies of earlier archives, the newest N kept.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "store/files.h"
#include "store/paths.h"
#include "store/records.h"
#include "store/settings.h"
#include "tests/command_run.h"
#include "tests/harness.h"
#include "tests/master_steps.h"
#include "utility/back_up.h"

namespace qv {
namespace {

namespace fsys = std::filesystem;

// Each test fills the root with some_data, runs the archiver with back_up, then changes the data
// and runs the restore command. Both helpers point at the same directory, backups, so a restore
// without arguments takes the purback.zip that back_up left there. Results are judged by comparing
// the bytes of whole trees or files taken before and after, along with the exact messages.
class restore_root : public test::command_root {
  protected:
    void SetUp() override {
        test::command_root::SetUp();
        // Beside the root, not in it, so the archive is neither packed into itself nor counted by
        // tree_bytes(root).
        backups = root.string() + "-backup";
    }
    void TearDown() override {
        std::error_code ec;
        fsys::remove_all(backups, ec);
        for (const auto& e : fsys::directory_iterator(root.parent_path()))
            if (e.path().filename().string().rfind(root.filename().string() + ".before-restore-", 0) == 0)
                fsys::remove_all(e.path(), ec);
        test::command_root::TearDown();
    }
    // The shipped archiver run as the back-up runs it, keeping `keep` dated copies.
    int back_up(int keep = 5) {
        // The cd makes the packed names relative to the root; the quotes keep the shell from
        // expanding *.*, so the archiver gets the pattern itself.
        const std::string line = "cd '" + root.string() + "' && QUORVANE_BACKUP_DIR='" + backups.string() +
                                 "' QUORVANE_BACKUP_KEEP=" + std::to_string(keep) + " '" + archiver_path() +
                                 "' -u '-&rP' 'a:\\purback.zip' '*.*' >/dev/null";
        const int status = std::system(line.c_str());
        // system() gives a wait status, not an exit code; -1 stands for a shell that did not exit
        // normally.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    test::command_outcome restore(const std::string& args = "") {
        return run("restore " + args + " --backup-to '" + backups.string() + "'");
    }
    void some_data() {
        write_file(categor_dat, test::bytes_of(test::cat_rec("AB", "HARDWARE")));
        write_file(vendor_dat, test::bytes_of(test::vendor_rec("ACME")));
        write_file(invitems_dat, test::bytes_of(test::product_rec("AB", "ACME", "X1", 1, "BOLT", "EA", 1.5f, 1, 2)));
    }
    fsys::path backups;
};

TEST_F(restore_root, a_real_back_up_is_put_back_and_the_spoiled_data_kept_aside) {
    some_data();
    ASSERT_EQ(back_up(), 0);
    const auto good = test::tree_bytes(root);
    // Spoiled in two ways, one file overwritten and one removed, so the restore has to replace as
    // well as recreate.
    write_file(vendor_dat, "spoiled");
    fsys::remove(path(categor_dat));
    const auto spoiled = test::tree_bytes(root);

    const auto outcome = restore();
    ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_EQ(test::tree_bytes(root), good);
    const std::string first = outcome.out.substr(0, outcome.out.find('\n'));
    const std::string prefix = "restored " + (backups / "purback.zip").string() + " into " + root.string() +
                               "; the data it held is in " + root.string() + ".before-restore-";
    ASSERT_EQ(first.substr(0, prefix.size()), prefix);
    // The prefix ends with the root and ".before-restore-", so stepping back by both lengths lands
    // on the start of the aside's path. With a root of 4 characters that is 4 + 16 = 20 before the
    // prefix's end; the rest of the line supplies the unknown suffix.
    const fsys::path aside =
        first.substr(prefix.size() - root.string().size() - std::string(".before-restore-").size());
    EXPECT_EQ(test::tree_bytes(aside), spoiled);
    EXPECT_NE(outcome.out.find("\nno problems found in " + root.string()), std::string::npos) << outcome.out;
}

TEST_F(restore_root, a_corrupt_archive_or_a_locked_root_changes_nothing) {
    some_data();
    ASSERT_EQ(back_up(), 0);
    const auto before = test::tree_bytes(root);
    const fsys::path bad = scratch / "bad.zip";
    const std::string zip = test::slurp(backups / "purback.zip");
    std::string broken = zip;
    // XOR with a non-zero value is sure to change the byte, and the archive keeps its length.
    broken[broken.size() / 3] ^= 0x55;  // inside a compressed member
    test::spill(bad, broken);
    auto outcome = restore("'" + bad.string() + "'");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("quorvane restore: " + bad.string() + " failed its test; nothing was changed\n"),
              std::string::npos)
        << outcome.err;
    EXPECT_EQ(test::tree_bytes(root), before);

    outcome = restore("'" + (scratch / "none.zip").string() + "'");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "quorvane restore: no archive " + (scratch / "none.zip").string() + "\n");

    // The root is set first because lock_root takes no argument. The archive used next is the good
    // one, so only the lock can cause the refusal.
    app_settings.root = root.string();
    ASSERT_TRUE(lock_root());
    outcome = restore();
    EXPECT_EQ(outcome.status, status_locked);
    EXPECT_EQ(outcome.err,
              "quorvane restore: the data in " + root.string() + " is in use by Quorvane or another command\n");
    EXPECT_EQ(test::tree_bytes(root), before);
}

TEST_F(restore_root, the_archiver_keeps_the_newest_copies_of_earlier_archives) {
    auto copies = [&] {
        std::vector<std::string> names;
        for (const auto& e : fsys::directory_iterator(backups)) names.push_back(e.path().filename().string());
        // Directory order is unspecified; sorted, the dated copies come oldest first and
        // purback.zip last.
        std::sort(names.begin(), names.end());
        return names;
    };
    some_data();
    ASSERT_EQ(back_up(2), 0);
    EXPECT_EQ(copies(), std::vector<std::string>{"purback.zip"});
    std::vector<std::string> archives;
    const char* names[] = {"ONE", "TWO", "THREE"};
    for (int i = 0; i < 3; ++i) {
        // Read before the next run replaces it: archives[0] holds HARDWARE, archives[1] ONE and
        // archives[2] TWO.
        archives.push_back(test::slurp(backups / "purback.zip"));
        write_file(categor_dat, test::bytes_of(test::cat_rec("AB", names[i])));
        // Times 1, 2 and 3 hours ahead make each version clearly newer than the archived one,
        // however quickly the loop runs.
        fsys::last_write_time(path(categor_dat), fsys::file_time_type::clock::now() + std::chrono::hours(1 + i));
        ASSERT_EQ(back_up(2), 0);
    }
    // Nothing changed: the archive is not copied again.
    EXPECT_EQ(back_up(2), 12);
    const auto kept = copies();
    // Three runs replaced an archive but only two copies stay, so archives[0] is gone; the third
    // file is the current archive, with THREE.
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[2], "purback.zip");
    EXPECT_EQ(test::slurp(backups / kept[0]), archives[1]);
    EXPECT_EQ(test::slurp(backups / kept[1]), archives[2]);
    // A dated copy restores like the archive itself.
    const auto outcome = restore("'" + (backups / kept[1]).string() + "'");
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    // kept[1] is archives[2], saved before THREE was written, hence TWO.
    EXPECT_EQ(file_bytes(categor_dat), test::bytes_of(test::cat_rec("AB", "TWO")));
}

}  // namespace
}  // namespace qv
