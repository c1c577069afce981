// The back-up on leaving and restore, on a database of the private server: pg_dump's custom
// format in the back-up directory, rotated, and a restore that keeps the data aside first.
#include <filesystem>
#include <string>

#include "store/db_store.h"
#include "store/settings.h"
#include "store/storage.h"
#include "tests/command_run.h"
#include "tests/ordering_fixtures.h"
#include "tests/pg_test.h"
#include "utility/back_up.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

class db_backup : public on_database<command_root> {
  protected:
    void SetUp() override {
        on_database::SetUp();
        if (db.empty()) return;
        clerk = database_store(db, true);
        ASSERT_TRUE(clerk);
        backups = scratch / "backup";
        app_settings.use_database = true;
        app_settings.database = conninfo();
        app_settings.backup_to = backups.string();
        app_settings.backup_keep = 1;
    }
    void TearDown() override {
        app_settings = settings{};
        command_root::TearDown();
    }
    void back_up_through_the_screen() {
        type("yx");
        at_key([] {
            EXPECT_NE(row_text(15).find(" . . Data Has Been Backed-Up . ."), std::string::npos) << screen_dump();
        });
        ASSERT_TRUE(run_screen(back_up, "x"));
    }
    std::vector<std::string> dumps() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(backups))
            if (e.path().extension() == ".dump") names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path backups;
    std::unique_ptr<storage> clerk;
};

TEST_F(db_backup, leaving_dumps_the_database_and_restore_brings_it_back) {
    const struct vendor acme = make_vendor("ACME"), bolts = make_vendor("BOLTS");
    ASSERT_EQ(clerk->append(record_set::vendors, &acme), outcome::done);
    back_up_through_the_screen();
    ASSERT_EQ(dumps(), std::vector<std::string>{"purback.dump"});
    // A second back-up keeps the first as a dated copy; with a keep of 1 a third drops the oldest.
    back_up_through_the_screen();
    back_up_through_the_screen();
    const auto names = dumps();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_TRUE(names[0].starts_with("purback-2")) << names[0];
    EXPECT_EQ(names[1], "purback.dump");

    ASSERT_EQ(clerk->append(record_set::vendors, &bolts), outcome::done);
    auto out = quorvane("restore --database '" + uri + "' --backup-to '" + backups.string() + "'", scratch);
    ASSERT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(sql("SELECT name FROM vendor"), "ACME\n");
    // The data as it was before is kept beside the dumps.
    std::string aside;
    for (const auto& n : dumps())
        if (n.starts_with("purback-before-restore-")) aside = n;
    ASSERT_FALSE(aside.empty());
    EXPECT_NE(out.out.find(aside), std::string::npos) << out.out;
    // The clerk's store goes on after its connection was dropped by the restore.
    EXPECT_EQ(clerk->count(record_set::vendors), 1);
}

TEST_F(db_backup, a_dump_that_is_not_one_changes_nothing) {
    const struct vendor acme = make_vendor("ACME");
    ASSERT_EQ(clerk->append(record_set::vendors, &acme), outcome::done);
    fs::create_directories(backups);
    spill(backups / "purback.dump", "not a dump");
    auto out = quorvane("restore --database '" + uri + "' --backup-to '" + backups.string() + "'", scratch);
    EXPECT_EQ(out.status, 1);
    EXPECT_NE(out.err.find("is not a dump pg_restore can read; nothing was changed"), std::string::npos) << out.err;
    EXPECT_EQ(sql("SELECT name FROM vendor"), "ACME\n");
}

}  // namespace
}  // namespace qv::test
