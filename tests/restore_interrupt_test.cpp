// quorvane restore cut short and fed hostile archives: killed at each of its steps, sent
// Ctrl-C, SIGTERM, SIGHUP or SIGKILL at random moments, failing at each write, sync and
// rename. After each, an independent look: the next command finishes or undoes the restore,
// the root holds the data as before or as in the archive (and then the old data is kept
// aside), `check` is clean and nothing of the restore is left beside the root.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "store/fault.h"
#include "store/paths.h"
#include "store/settings.h"
#include "tests/command_run.h"
#include "tests/interruption.h"
#include "tests/po_fixture.h"
#include "utility/back_up.h"

namespace qv {
namespace {

namespace fsys = std::filesystem;
using namespace test;
using tree = std::map<std::string, std::string>;

cat_code category(const char* code, const char* desc) {
    cat_code c{};
    set_text(c.cat, code);
    set_text(c.cat_desc, desc);
    return c;
}

class restore_cut : public command_root {
  protected:
    void SetUp() override {
        command_root::SetUp();
        log = (scratch / "log").string();
        archive = (scratch / "back-up.zip").string();
    }
    void TearDown() override {
        for (const fsys::path& p : beside_root()) fsys::remove_all(p);
        command_root::TearDown();
    }
    // Everything a restore may leave beside the root: its new tree, its journal, the asides.
    std::vector<fsys::path> beside_root() {
        std::vector<fsys::path> found;
        const std::string name = root.filename().string();
        for (const auto& e : fsys::directory_iterator(root.parent_path()))
            if (e.path().filename().string().rfind(name + ".", 0) == 0) found.push_back(e.path());
        return found;
    }
    // The data of the archive (`pos` PO files among it), then the other data the root holds
    // when the restore starts.
    void arrange(int pos) {
        write_file(categor_dat, bytes_of(category("AB", "HARDWARE")));
        write_file(vendor_dat, bytes_of(named_vendor("ACME")));
        std::string index;
        for (int n = 1000; n < 1000 + pos; ++n) {
            write_file(("purch/" + std::to_string(n) + ".PUR").c_str(),
                       po_file_bytes(posting_of(n), vendor_of("62701"), ship_to_of(), numbered_lines(20)));
            index += floats({static_cast<float>(n)});
        }
        write_file(porders_idx, index);
        const std::string line = "cd '" + root.string() + "' && QUORVANE_BACKUP_DIR='" + scratch.string() + "' '" +
                                 archiver_path() + "' -u '-&rP' 'a:\\back-up.zip' '*.*' >/dev/null";
        ASSERT_EQ(std::system(line.c_str()), 0);
        after = tree_bytes(root);
        fsys::remove_all(root);
        fsys::create_directories(root / "data");
        fsys::create_directories(root / "purch");
        write_file(categor_dat, bytes_of(category("CD", "PAINT")));
        write_file(vendor_dat, bytes_of(named_vendor("BRUSHCO")) + bytes_of(named_vendor("ZED")));
        before = tree_bytes(root);
    }
    // The root as before the restore, nothing beside it.
    void reset() {
        for (const fsys::path& p : beside_root()) fsys::remove_all(p);
        fsys::remove_all(root);
        for (const auto& [name, bytes] : before) {
            fsys::create_directories((root / name).parent_path());
            spill(root / name, bytes);
        }
        fsys::create_directories(root / "purch");
    }
    ending restore(const std::vector<std::string>& env, int sig = 0, int after_us = 0, bool group = false) {
        return run_program({"restore", archive, "--root", root.string()}, env, log, sig,
                           std::chrono::microseconds(after_us), group);
    }
    // The independent look; true when the restore took effect.
    bool look(const std::string& what) {
        SCOPED_TRACE(what);
        // The next command finishes a swap cut short; the repair clears a tree never swapped in.
        const auto repaired = run("check --repair");
        EXPECT_EQ(repaired.status, 0) << repaired.out << repaired.err;
        const auto checked = run("check");
        EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
        const tree now = tree_bytes(root);
        const bool took = now == after;
        EXPECT_TRUE(took || now == before);
        std::vector<fsys::path> asides;
        for (const fsys::path& p : beside_root()) {
            EXPECT_NE(p.string().find(".before-restore-"), std::string::npos) << "left beside the root: " << p;
            asides.push_back(p);
        }
        EXPECT_EQ(asides.size(), took ? 1u : 0u);
        if (took && asides.size() == 1) EXPECT_EQ(tree_bytes(asides[0]), before);
        return took;
    }
    std::string log, archive;
    tree before, after;
};

TEST_F(restore_cut, killed_at_every_step) {
    arrange(3);
    const struct {
        const char* step;
        int times;
    } steps[] = {{"extract.file_written", 6}, {"restore.checked", 1}, {"swap.journal_unnamed", 1},
                 {"swap.journal_written", 1}, {"swap.aside", 1},      {"swap.swapped", 1}};
    for (const auto& s : steps)
        for (int k = 1; k <= s.times; ++k) {
            reset();
            const std::string what = std::string(s.step) + ":" + std::to_string(k);
            EXPECT_EQ(restore({"QV_FAULT_STOP=" + what}).status, fault::fault_stop_status) << what;
            const bool took = look(what);
            // Once the old data has moved aside the restore is finished, never undone.
            EXPECT_EQ(took, std::string(s.step) == "swap.aside" || std::string(s.step) == "swap.swapped") << what;
        }
    // The program's own start-up finishes a swap cut short too, and says so.
    reset();
    EXPECT_EQ(restore({"QV_FAULT_STOP=swap.aside"}).status, fault::fault_stop_status);
    EXPECT_FALSE(fsys::exists(root));
    const auto started = quorvane("--root '" + root.string() + "' </dev/null", scratch);
    EXPECT_NE(
        started.err.find("quorvane: a restore into " + root.string() + " was cut short half-way and is now finished"),
        std::string::npos)
        << started.err;
    EXPECT_TRUE(look("start-up"));
}

TEST_F(restore_cut, a_signal_at_any_moment_leaves_before_or_after) {
    arrange(120);
    reset();
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(restore({}).status, 0) << slurp(log);
    const int span = static_cast<int>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count());
    std::mt19937 random(2024);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGKILL})
        for (int trial = 0; trial < 8; ++trial) {
            reset();
            const int at = std::uniform_int_distribution<int>(0, span * 5 / 4)(random);
            const std::string what = std::string(strsignal(sig)) + " after " + std::to_string(at) + " us";
            const ending e = restore({}, sig, at, trial % 2 == 1);
            const bool took = look(what);
            if (e.status == 128 + sig) EXPECT_FALSE(took) << what;
            if (e.status == 0) EXPECT_TRUE(took) << what;
            EXPECT_TRUE(e.status == 0 || e.status == 128 + sig || e.signal == sig) << what << " status " << e.status;
        }
}

TEST_F(restore_cut, a_failed_write_sync_or_rename_changes_nothing_and_says_why) {
    arrange(2);
    for (const char* op : {"WRITE", "SYNC", "RENAME"})
        for (int n = 1; n <= 14; ++n)
            for (int error : {EIO, ENOSPC}) {
                reset();
                fsys::remove(log);
                const std::string what = std::string(op) + "=" + std::to_string(n) + " errno " + std::to_string(error);
                const ending e = restore({"QV_FAULT_" + std::string(op) + "=" + std::to_string(n),
                                          "QV_FAULT_ERRNO=" + std::to_string(error)});
                const bool took = look(what);
                if (e.status == 0) continue;
                EXPECT_EQ(e.status, 1) << what;
                const std::string said = slurp(log);
                // Only the journal's removal failed: the data is in place, and the message says so.
                if (took) {
                    EXPECT_NE(said.find("the data is restored, but the journal"), std::string::npos) << what << said;
                    EXPECT_EQ(said.find("nothing was changed"), std::string::npos) << what << said;
                    continue;
                }
                EXPECT_NE(said.find(std::strerror(error)), std::string::npos) << what << "\n" << said;
                EXPECT_NE(said.find("; nothing was changed\n"), std::string::npos) << what << "\n" << said;
            }
}

// Archives no back-up makes: each is refused before anything is written, nothing outside
// the root is touched.
TEST_F(restore_cut, links_devices_and_names_outside_the_root_are_refused) {
    arrange(1);
    const fsys::path outside = scratch / "outside";
    const struct {
        const char* what;
        const char* entry;   // the refused entry
        std::string python;  // adds it to the archive `z`
    } cases[] = {
        {"a symbolic link", "data/vendor.dat",
         "i = zipfile.ZipInfo('data/vendor.dat'); i.create_system = 3; i.external_attr = (0o120777 << 16)\n"
         "z.writestr(i, '" +
             outside.string() + "')\n"},
        {"a device", "data/shipaddr.dat",
         "i = zipfile.ZipInfo('data/shipaddr.dat'); i.create_system = 3; i.external_attr = (0o020666 << 16)\n"
         "z.writestr(i, '')\n"},
        {"a name that leaves the data root", "../outside", "z.writestr('../outside', 'escaped')\n"},
        {"a name that leaves the data root", "data/../../outside", "z.writestr('data/../../outside', 'escaped')\n"},
        {"an absolute name", "/outside", "z.writestr('" + outside.string() + "', 'escaped')\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        reset();
        const std::string hostile = (scratch / "hostile.zip").string();
        const std::string script = "import zipfile\nz = zipfile.ZipFile('" + hostile +
                                   "', 'w')\n"
                                   "z.writestr('data/categor.dat', 'AB')\n" +
                                   c.python + "z.close()\n";
        spill(scratch / "make.py", script);
        ASSERT_EQ(std::system(("python3 '" + (scratch / "make.py").string() + "'").c_str()), 0);
        const auto o = run("restore '" + hostile + "'");
        EXPECT_EQ(o.status, 1);
        const std::string entry = std::string(c.entry)[0] == '/' ? outside.string() : c.entry;
        EXPECT_NE(o.err.find(hostile + " is refused: the entry '" + entry + "' is " + c.what +
                             ", not a file of the data; nothing was changed\n"),
                  std::string::npos)
            << o.err;
        EXPECT_FALSE(fsys::exists(fsys::symlink_status(outside)));
        EXPECT_FALSE(look(c.entry));
    }
}

TEST_F(restore_cut, another_roots_archive_or_data_with_problems_needs_to_be_asked_for) {
    arrange(1);
    reset();
    // The same archive put back into another root.
    const fsys::path other = scratch / "other";
    fsys::create_directories(other);
    const auto refused = quorvane("restore '" + archive + "' --root '" + other.string() + "'", scratch);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "quorvane restore: " + archive + " is a back-up of the data root " +
                               fsys::canonical(root).string() + ", not of " + other.string() +
                               "; nothing was changed (--other-root puts it back all the same)\n");
    const auto taken = quorvane("restore '" + archive + "' --other-root --root '" + other.string() + "'", scratch);
    EXPECT_EQ(taken.status, 0) << taken.err;
    EXPECT_EQ(tree_bytes(other), after);
    fsys::remove_all(other);

    // Data with a torn tail is not put back unless asked for.
    fsys::create_directories(scratch / "torn" / "data");
    spill(scratch / "torn" / "data" / "vendor.dat", bytes_of(named_vendor("ACME")) + "xyz");
    const std::string line = "cd '" + (scratch / "torn").string() + "' && zip -qr '" + archive + ".torn.zip' .";
    ASSERT_EQ(std::system(line.c_str()), 0);
    auto o = run("restore '" + archive + ".torn.zip'");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.out.find("data/vendor.dat: a torn tail of 3 bytes after 1 whole records\n"), std::string::npos)
        << o.out;
    EXPECT_NE(o.err.find(" holds data with 1 problems (listed above; --despite-problems puts it back all the same); "
                         "nothing was changed\n"),
              std::string::npos)
        << o.err;
    EXPECT_FALSE(look("torn"));
    o = run("restore '" + archive + ".torn.zip' --despite-problems");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(file_bytes(vendor_dat), bytes_of(named_vendor("ACME")) + "xyz");
}

// A root reached through a symbolic link: the directory it leads to is replaced, the link kept.
TEST_F(restore_cut, a_root_reached_by_a_link_stays_a_link) {
    arrange(1);
    reset();
    const fsys::path link = scratch / "link";
    fsys::create_directory_symlink(root, link);
    const auto o = quorvane("restore '" + archive + "' --root '" + link.string() + "'", scratch);
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_TRUE(fsys::is_symlink(link));
    EXPECT_EQ(tree_bytes(root), after);
    EXPECT_TRUE(look("through the link"));
}

TEST_F(restore_cut, without_root_it_names_the_root_it_replaces) {
    arrange(1);
    reset();
    const fsys::path home = scratch / "home";
    fsys::create_directories(home / "purchase" / "data");
    const std::string line =
        "HOME='" + home.string() + "' LC_ALL=C '" + QV_BINARY + "' restore --other-root '" + archive + "'";
    const std::string out = shell_output(line);
    EXPECT_EQ(out.substr(0, out.find('\n') + 1), "restoring " + archive + " into the data root " +
                                                     (home / "purchase").string() + " (--root DIR names another)\n");
    EXPECT_EQ(tree_bytes(home / "purchase"), after);
    for (const auto& e : fsys::directory_iterator(home)) fsys::remove_all(e.path());
}

}  // namespace
}  // namespace qv
