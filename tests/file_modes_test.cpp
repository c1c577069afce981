// Files made for people to open (PDFs, exports, spool files) get the mode a plain
// open(..., 0666) gives under the user's umask, whichever way they are made.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "devices/printer_device.h"
#include "store/settings.h"
#include "tests/command_run.h"
#include "tests/po_fixture.h"

namespace qv {
namespace {

using namespace test;

// A file that cannot be examined gives 0, which matches neither expected mode, so a missing file
// fails the comparison. The 07777 mask drops the file-type bits.
mode_t mode_of(const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class file_modes : public command_root {
  protected:
    void TearDown() override {
        ::umask(saved);
        command_root::TearDown();
    }
    // The umask can only be read by setting it, so this saves the old value and sets 022 in one
    // call. TearDown restores it because it belongs to the whole process and would carry over to
    // later tests.
    mode_t saved = ::umask(022);
};

TEST_F(file_modes, user_files_follow_the_umask) {
    write_file("purch/1000.PUR", po_file_bytes(posting_of(1000), vendor_of("627011234"), ship_to_of(),
                                               {line_of("A100", "WIDGET", 3, 2.50f)}));
    // 022 gives 0644 and 002 gives 0664, so one fixed mode cannot pass both rounds.
    for (mode_t mask : {mode_t{022}, mode_t{002}}) {
        ::umask(mask);
        const mode_t want = 0666 & ~mask;
        // A directory per mask, umask18 and umask2 in decimal, because rewriting an existing file
        // would keep its earlier mode.
        const std::filesystem::path out = scratch / ("umask" + std::to_string(mask));
        std::filesystem::create_directories(out / "jobs");

        ASSERT_EQ(run("po 1000 --pdf '" + (out / "po.pdf").string() + "'").status, 0);
        // With a trailing slash the path is a directory, and the command names the file
        // PO-1000.pdf itself.
        ASSERT_EQ(run("po 1000 --pdf '" + (out / "jobs").string() + "/'").status, 0);
        ASSERT_EQ(run("export categories -o '" + (out / "categories.csv").string() + "'").status, 0);
        EXPECT_EQ(mode_of(out / "po.pdf"), want) << "umask " << mask;
        EXPECT_EQ(mode_of(out / "jobs/PO-1000.pdf"), want) << "umask " << mask;
        EXPECT_EQ(mode_of(out / "categories.csv"), want) << "umask " << mask;

        // A spool file and a PDF job made by the printer device.
        for (const std::string& target : {(out / "spool.prn").string(), "pdf:" + (out / "job.pdf").string()}) {
            // The target picks the kind of job: a bare path makes a spool file, a pdf: prefix a
            // PDF.
            app_settings.lpt[1] = target;
            FILE* printer = open_printer(1);
            ASSERT_NE(printer, nullptr) << target;
            std::fputs("REPORT\n", printer);
            ASSERT_TRUE(close_printer(printer)) << target;
        }
        EXPECT_EQ(mode_of(out / "spool.prn"), want) << "umask " << mask;
        EXPECT_EQ(mode_of(out / "job.pdf"), want) << "umask " << mask;
    }
}

}  // namespace
}  // namespace qv
