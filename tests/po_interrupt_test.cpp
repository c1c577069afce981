// quorvane po --pdf cut short: killed at each of its steps, failing at each write, sync and
// rename, and sent Ctrl-C, SIGTERM or SIGHUP at random moments. Each PDF is then absent or
// whole, an earlier file of the name is kept whole, and `check --repair` sets aside the
// temporaries a kill left, so that `check` is clean again.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "store/fault.h"
#include "tests/command_run.h"
#include "tests/interruption.h"
#include "tests/po_fixture.h"

namespace qv {
namespace {

namespace fsys = std::filesystem;
using namespace test;

class po_interrupted : public command_root {
  protected:
    void SetUp() override {
        command_root::SetUp();
        for (float n : {1000.0f, 1001.0f, 1002.0f})
            write_file(("purch/" + std::to_string(static_cast<int>(n)) + ".PUR").c_str(),
                       po_file_bytes(posting_of(n), vendor_of("62701"), ship_to_of(), numbered_lines(30)));
        write_file("porders.idx", floats({1000, 1001, 1002}));
        write_file("all.pdf", "the earlier file");
        log = (scratch / "log").string();
    }
    ending po(const std::string& where, const std::vector<std::string>& env, int sig = 0, int after_us = 0) {
        return run_program({"po", "1000-1002", "--pdf", where, "--root", root.string()}, env, log, sig,
                           std::chrono::microseconds(after_us));
    }
    bool whole_pdf(const fsys::path& p) {
        return shell_output("pdfinfo '" + p.string() + "' >/dev/null 2>&1 && echo ok") == "ok\n";
    }
    // The independent look: all.pdf is the earlier file or a whole PDF, each PO-N.pdf absent
    // or whole; then the repair sets aside what a kill left and `check` is clean.
    void look(const std::string& what) {
        SCOPED_TRACE(what);
        const std::string all = slurp(root / "all.pdf");
        EXPECT_TRUE(all == "the earlier file" || whole_pdf(root / "all.pdf")) << all.substr(0, 40);
        for (int n : {1000, 1001, 1002}) {
            const fsys::path p = root / ("PO-" + std::to_string(n) + ".pdf");
            EXPECT_TRUE(!fsys::exists(p) || whole_pdf(p)) << p;
        }
        EXPECT_EQ(quorvane("check --repair --root '" + root.string() + "' >/dev/null", scratch).status, 0);
        const auto checked = run("check");
        EXPECT_EQ(checked.status, 0) << checked.out;
        for (const auto& e : fsys::directory_iterator(root))
            EXPECT_FALSE(std::regex_match(e.path().filename().string(), std::regex("\\.quorvane-pdf-......")))
                << e.path();
        // The next case starts from the same files.
        for (const auto& e : fsys::directory_iterator(root))
            if (e.path().extension() == ".pdf" || e.path().extension() == ".bak") fsys::remove(e.path());
        write_file("all.pdf", "the earlier file");
    }
    std::string log;
};

TEST_F(po_interrupted, killed_at_every_step) {
    const struct {
        std::string where, step;
        int times;
    } runs[] = {{(root / "all.pdf").string(), "pdf.written", 1},
                {(root / "all.pdf").string(), "pdf.named", 1},
                {root.string() + "/", "pdf.written", 3},
                {root.string() + "/", "pdf.named", 3}};
    for (const auto& r : runs)
        for (int k = 1; k <= r.times; ++k) {
            const ending e = po(r.where, {"QV_FAULT_STOP=" + r.step + ":" + std::to_string(k)});
            EXPECT_EQ(e.status, fault::fault_stop_status) << r.step << k;
            look(r.where + " " + r.step + ":" + std::to_string(k));
        }
}

TEST_F(po_interrupted, a_failed_write_sync_or_rename_is_said_and_leaves_no_temporary) {
    for (const char* op : {"WRITE", "SYNC", "RENAME"})
        for (const std::string& where : {(root / "all.pdf").string(), root.string() + "/"})
            for (int n = 1; n <= 6; ++n)
                for (int error : {EIO, ENOSPC}) {
                    const std::string what = std::string(op) + "=" + std::to_string(n) + " " + where;
                    fsys::remove(log);
                    const ending e = po(where, {"QV_FAULT_" + std::string(op) + "=" + std::to_string(n),
                                                "QV_FAULT_ERRNO=" + std::to_string(error)});
                    const std::string said = slurp(log);
                    if (e.status != 0) {
                        EXPECT_EQ(e.status, 1) << what;
                        EXPECT_NE(said.find(std::strerror(error)), std::string::npos) << what << "\n" << said;
                    }
                    for (const auto& f : fsys::directory_iterator(root))
                        EXPECT_EQ(f.path().filename().string().find(".quorvane-pdf-"), std::string::npos) << what;
                    look(what);
                }
    // A rename failing part-way through a directory's PDFs says how many were written.
    fsys::remove(log);
    EXPECT_EQ(po(root.string() + "/", {"QV_FAULT_RENAME=2"}).status, 1);
    EXPECT_NE(slurp(log).find("; 1 of the 3 PDFs were written (" + root.string() + "/PO-1000.pdf to " + root.string() +
                              "/PO-1000.pdf), the others not"),
              std::string::npos)
        << slurp(log);
    EXPECT_TRUE(whole_pdf(root / "PO-1000.pdf"));
    EXPECT_FALSE(fsys::exists(root / "PO-1001.pdf"));
}

TEST_F(po_interrupted, a_signal_at_any_moment_leaves_all_or_none) {
    std::mt19937 random(24);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        for (int trial = 0; trial < 12; ++trial) {
            const int after = std::uniform_int_distribution<int>(0, 60000)(random);
            const std::string where = trial % 2 ? root.string() + "/" : (root / "all.pdf").string();
            const std::string what =
                std::string(strsignal(sig)) + " after " + std::to_string(after) + " us to " + where;
            const std::string before = slurp(root / "all.pdf");
            const ending e = po(where, {}, sig, after);
            int made = 0;
            for (int n : {1000, 1001, 1002}) made += fsys::exists(root / ("PO-" + std::to_string(n) + ".pdf"));
            if (e.status == 0) {
                EXPECT_TRUE(trial % 2 == 0 || made == 3) << what;
            } else {
                // Stopped by the signal: nothing made. Ended by it before the command began, or
                // after it was done, the look below finds the earlier files or the whole new ones.
                EXPECT_TRUE(e.status == 128 + sig || e.signal == sig) << what << " status " << e.status;
                if (e.status == 128 + sig) {
                    EXPECT_EQ(made, 0) << what;
                    EXPECT_EQ(slurp(root / "all.pdf"), before) << what;
                } else {
                    EXPECT_TRUE(made == 0 || made == 3) << what;
                }
            }
            for (const auto& f : fsys::directory_iterator(root))
                EXPECT_EQ(f.path().filename().string().find(".quorvane-pdf-"), std::string::npos) << what;
            look(what);
        }
}

}  // namespace
}  // namespace qv
