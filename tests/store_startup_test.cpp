// Opening the file set: files created on a first run, the settings loaded, the failures
// with their messages and statuses, and one instance per data root.
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "store/files.h"
#include "store/globals.h"
#include "store/records.h"
#include "store/settings.h"
#include "tests/harness.h"

namespace qv {
namespace {

using test::bytes_of;

constexpr const char* file_set[] = {
    "data/vendor.dat",  "data/invitems.dat", "porders.idx",       "data/postart.dat",
    "data/printer.cfg", "data/categor.dat",  "data/shipaddr.dat", "data/orderitm.dat",
};

class store_startup : public test::data_root {
  protected:
    store_startup() { open = false; }
    void start() {
        open_files();
        files_open = true;
    }
};

TEST_F(store_startup, first_run_creates_the_files_empty) {
    start();
    for (const char* f : file_set) {
        ASSERT_TRUE(std::filesystem::exists(path(f))) << f;
        EXPECT_EQ(std::filesystem::file_size(path(f)), 0u) << f;
    }
    EXPECT_EQ(printer_port, 0);
    EXPECT_EQ(current_po, 0.0f);
    EXPECT_EQ(entered_items, 0);
    EXPECT_EQ(cfg, nullptr);
    EXPECT_EQ(number, nullptr);
    EXPECT_NE(vendors, nullptr);
    EXPECT_NE(limbo_items, nullptr);
}

TEST_F(store_startup, settings_count_only_complete_values) {
    struct settings_case {
        std::string printer, postart, orderitm;
        int port;
        float po;
        int items;
    };
    float po = 1005.0f;
    std::string po_bytes(reinterpret_cast<const char*>(&po), 4);
    std::string item = bytes_of(ordered{});
    ordered last{};
    std::strcpy(last.v_code, "LAST");
    const settings_case cases[] = {
        {std::string("\x02\x00", 2), po_bytes, item + bytes_of(last), 2, 1005.0f, 2},
        {"\x01", po_bytes.substr(0, 3), item + item + item + item.substr(0, 20), 0, 0.0f, 3},
        {std::string("\x01\x00\x07", 3), po_bytes + "zz", item.substr(0, 1), 1, 1005.0f, 0},
    };
    for (const auto& c : cases) {
        write_file("data/printer.cfg", c.printer);
        write_file("data/postart.dat", c.postart);
        write_file("data/orderitm.dat", c.orderitm);
        restart();
        EXPECT_EQ(printer_port, c.port) << c.printer.size();
        EXPECT_EQ(current_po, c.po) << c.postart.size();
        EXPECT_EQ(entered_items, c.items) << c.orderitm.size();
        // The last whole item is left in the scratch buffer, the stream at the end.
        if (c.items > 0) {
            EXPECT_EQ(bytes_of(select[1]), c.orderitm.substr((c.items - 1) * sizeof(ordered), sizeof(ordered)));
        }
        EXPECT_EQ(std::ftell(limbo_items), static_cast<long>(c.orderitm.size()));
        // Start-up reads and changes nothing.
        EXPECT_EQ(file_bytes("data/orderitm.dat"), c.orderitm);
    }
}

TEST_F(store_startup, missing_data_directory_ends_at_the_first_file) {
    std::filesystem::remove_all(path("data"));
    EXPECT_EXIT(open_files(), ::testing::ExitedWithCode(1), "^Error Opening  -->  VENDOR.DAT$");
}

// A directory where a file should be makes that file unopenable.
TEST_F(store_startup, each_unopenable_file_has_its_status) {
    struct failure {
        const char* file;
        int status;
        const char* message;
    };
    const failure cases[] = {
        {"data/vendor.dat", 1, "^Error Opening  -->  VENDOR.DAT$"},
        {"data/invitems.dat", 2, "^Error Opening  -->  INVITEMS.DAT$"},
        {"porders.idx", 3, "^Error Opening  -->  PORDERS.DAT$"},
        {"data/postart.dat", 4, "^Error Opening  -->  POSTART.DAT$"},
        {"data/printer.cfg", 6, "^Error Opening  -->  PRINTER.CFG$"},
        {"data/categor.dat", 6, "^Error Opening  -->  CATEGOR.DAT$"},
        {"data/shipaddr.dat", 8, "^Error Opening  -->  SHIPADDR.DAT$"},
        {"data/orderitm.dat", 9, "^Error Opening  -->  ORDERITM.DAT$"},
    };
    for (const auto& c : cases) {
        std::filesystem::create_directory(path(c.file));
        EXPECT_EXIT(open_files(), ::testing::ExitedWithCode(c.status), c.message) << c.file;
        std::filesystem::remove(path(c.file));
    }
}

TEST_F(store_startup, close_files_closes_the_long_lived_streams) {
    start();
    close_files();
    files_open = false;
    for (FILE* f : {vendors, items, purchos, categ, sadd, limbo_items}) EXPECT_EQ(f, nullptr);
}

// A second instance on the same root is refused while the first holds the lock, and gets
// it once the first is gone.
TEST_F(store_startup, one_instance_per_root) {
    auto child_locks = [] {
        pid_t pid = fork();
        if (pid == 0) _exit(lock_root() ? 0 : 1);
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    EXPECT_TRUE(child_locks());  // nobody holds it
    ASSERT_TRUE(lock_root());
    EXPECT_TRUE(lock_root());  // the holder asking again
    EXPECT_FALSE(child_locks());

    // Another root is independent.
    std::string first = app_settings.root;
    std::filesystem::create_directory(path("other"));
    app_settings.root = (root / "other").string();
    EXPECT_TRUE(child_locks());
    app_settings.root = first;
}

}  // namespace
}  // namespace qv
