// import, export -o and check --repair under interruption and failure: stopped at every step
// of their whole-file change, failed at each write, sync and rename, signalled at many
// moments, and fed hostile inputs (a device, an endless stream, a FIFO without a writer, a
// file past the limit). Every file is always the old one or the new one, nothing is left
// under a final name that is not whole, and the command says which.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "store/files.h"
#include "store/paths.h"
#include "store/records.h"
#include "tests/command_run.h"
#include "tests/harness.h"
#include "tests/master_steps.h"

// Breaks off whole-file changes at chosen or random moments and compares the target with its old
// bytes and with the complete new ones. Faults at a fixed step come from QV_FAULT_ variables,
// which scoped_env sets and the child process inherits; signals at arbitrary moments go to a child
// that background starts without waiting for it. The fixture supplies a root with one category,
// vendor and product, import files together with the records they should become, and a search for
// leftovers. The environ declared here hands the test's environment to posix_spawn.
extern char** environ;

namespace qv {
namespace {

namespace fsys = std::filesystem;
using test::bytes_of;

const char* prod_h = "category,supplier,code,priority,description,unit,price,reorder_point,reorder_quantity\n";

// The environment variable set for the commands of one scope.
struct scoped_env {
    // Only the pointer is kept, so the name must outlive the scope; the callers pass string
    // literals.
    const char* name;
    scoped_env(const char* n, const std::string& value) : name(n) { setenv(n, value.c_str(), 1); }
    // Removes the variable instead of restoring an earlier value, so scopes for the same name must
    // not be nested.
    ~scoped_env() { unsetenv(name); }
};

// The program started in the background with its outputs in files.
struct background {
    // Above zero while a child is still to be waited for, -1 otherwise.
    pid_t pid = -1;
    // No shell is involved, so the arguments need no quoting, and the pid is the program's own,
    // which a signal then reaches directly.
    background(const std::vector<std::string>& args, const fsys::path& scratch, int stdin_fd = -1) {
        std::vector<std::string> all = {QV_BINARY};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // argv points into the strings of all, which must not change or go away before the spawn.
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The duplicate on descriptor 0 does not inherit close-on-exec, so a pipe end opened with
        // O_CLOEXEC still reaches the child as its standard input. With -1 the child shares the
        // test's own input.
        if (stdin_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdin_fd, 0);
        // The names are fixed and the files truncated at each start, so two background runs must
        // not share a scratch directory at the same time.
        posix_spawn_file_actions_addopen(&actions, 1, (scratch / "bg.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, (scratch / "bg.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn(&pid, QV_BINARY, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
    }
    // The wait status.
    int wait() {
        int status = 0;
        // Returns the raw wait status, to be taken apart with WIFEXITED and its companions. If
        // there is no child left to wait for, the result is 0, which reads as a normal exit with
        // status 0.
        if (pid > 0) waitpid(pid, &status, 0);
        // Forgetting the pid keeps the destructor from killing a process that may have been given
        // the same number since.
        pid = -1;
        return status;
    }
    ~background() {
        if (pid > 0) {
            // Reached when a test leaves early, for example at a failed ASSERT; the child is
            // killed and reaped so that it does not go on working in a root about to be removed.
            kill(pid, SIGKILL);
            wait();
        }
    }
};

class command_safety : public test::command_root {
  protected:
    void SetUp() override {
        // The base class makes the root and the scratch directory, so it has to run before any
        // file is written.
        command_root::SetUp();
        write_file(categor_dat, bytes_of(test::cat_rec("AB", "HARDWARE")));
        write_file(vendor_dat, bytes_of(test::vendor_rec("ACME")));
        // Kept so that tests can put the file back before each run and recognise it afterwards.
        old_products = bytes_of(test::product_rec("AB", "ACME", "X1", 1, "BOLT", "EA", 1.5f, 1, 2));
        write_file(invitems_dat, old_products);
    }
    // A CSV of `n` new products; `records` gets what they are stored as.
    std::string products_csv(int n, std::string* records = nullptr) {
        std::string csv = prod_h;
        char line[128];
        for (int i = 0; i < n; ++i) {
            // The code is the row number padded to seven digits, so row 2 becomes C0000002 and no
            // key repeats, nor does one match the X1 already on file.
            std::snprintf(line, sizeof line, "AB,ACME,C%07d,1,PAD,PK,1.75,3,12\n", i);
            csv += line;
            // The expected records are appended to whatever the string holds; a null pointer skips
            // them.
            if (records) {
                char code[16];
                std::snprintf(code, sizeof code, "C%07d", i);
                *records += bytes_of(test::product_rec("AB", "ACME", code, 1, "PAD", "PK", 1.75f, 3, 12));
            }
        }
        const std::string file = (scratch / "in.csv").string();
        test::spill(file, csv);
        return file;
    }
    // Files an interrupted change could leave in the data directory.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> found;
        // Looks in the data directory only; the temporary of an export lies beside its output file
        // and is searched for separately.
        for (const auto& e : fsys::directory_iterator(root / "data"))
            if (e.path().string().find(".new") != std::string::npos) found.push_back(e.path().filename().string());
        return found;
    }
    // A shell command line, its outputs in the scratch directory.
    test::command_outcome shell(const std::string& line) {
        const auto out = scratch / "sh.out", err = scratch / "sh.err";
        // The redirections are added at the end, so the line may bring its own for standard input.
        const int status = std::system((line + " >'" + out.string() + "' 2>'" + err.string() + "'").c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, test::slurp(out), test::slurp(err)};
    }
    std::string old_products;
};

TEST_F(command_safety, an_import_stopped_or_failed_at_any_step_keeps_the_old_file_or_the_new) {
    std::string added;
    const std::string file = products_csv(3, &added);
    struct fault_case {
        // The number in a value picks which call fails. The first sync fails before the rename and
        // the old file stays; the second is that of the directory, after the rename, so the new
        // records are in place although the status is 1.
        const char* variable;
        const char* value;
        // 99 is the status of a run stopped at a named step, 1 that of a failure the command
        // reports itself.
        int status;
        bool imported;        // the data file then holds the new records
        const char* message;  // the end of standard error
    } cases[] = {
        {"QV_FAULT_STOP", "import.written", 99, false, ""},
        {"QV_FAULT_STOP", "import.renamed", 99, true, ""},
        {"QV_FAULT_WRITE", "1", 1, false, "; nothing was written\n"},
        {"QV_FAULT_SYNC", "1", 1, false, "; nothing was written\n"},
        {"QV_FAULT_RENAME", "1", 1, false, "; nothing was written\n"},
        {"QV_FAULT_SYNC", "2", 1, true,
         "but the change may not survive a crash (cannot sync its directory: Input/output error)\n"},
    };
    for (const fault_case& f : cases) {
        SCOPED_TRACE(std::string(f.variable) + "=" + f.value);
        // An earlier case may have left the new records, so each starts from the old file.
        write_file(invitems_dat, old_products);
        test::command_outcome outcome{};
        {
            // The inner block ends the fault before the checks below, which must run undisturbed.
            scoped_env env(f.variable, f.value);
            outcome = run("import products '" + file + "'");
        }
        EXPECT_EQ(outcome.status, f.status) << outcome.err;
        EXPECT_EQ(file_bytes(invitems_dat), f.imported ? old_products + added : old_products);
        const std::string& err = outcome.err;
        // Compares only the end of the error text. The min keeps the subtraction from wrapping
        // below zero when the text is shorter than the message, and an empty message matches
        // anything.
        EXPECT_EQ(err.substr(err.size() - std::min(err.size(), std::strlen(f.message))), f.message) << err;
        // A command that fails in an orderly way removes its temporary; one stopped dead cannot,
        // and is dealt with next.
        if (f.status == 1) {
            EXPECT_EQ(leftovers(), std::vector<std::string>{});
        }
        // What a stop leaves beside the file is named by the check and set aside by its repair.
        if (f.status == 99 && !f.imported) {
            EXPECT_NE(run("check").out.find("data/invitems.dat.new: left over from an interrupted write"),
                      std::string::npos);
            EXPECT_EQ(run("check --repair").status, 0);
            fsys::remove(path("data/invitems.dat.new.bak"));
        }
        EXPECT_EQ(run("check").status, 0) << run("check").out;
    }
}

TEST_F(command_safety, a_signal_at_any_moment_of_an_import_or_export_changes_nothing_or_completes) {
    std::string added;
    const std::string file = products_csv(150000, &added);
    // With 150000 rows the run lasts long enough for the delays below to fall at different stages
    // of the work.
    const fsys::path exported = scratch / "out.csv";
    const std::string old_export = "an earlier export\n";
    write_file(invitems_dat, old_products + added);
    // One undisturbed export of the full file serves as the reference for all the export runs.
    const std::string expected = run("export products").out;
    int stopped = 0;
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        for (bool import : {true, false})
            for (int delay_ms : {1, 10, 25, 45, 70, 100, 150}) {
                SCOPED_TRACE(std::string(import ? "import" : "export") + " SIG" + sigabbrev_np(sig) + " after " +
                             std::to_string(delay_ms) + " ms");
                // An import starts from the single old product, an export needs the full file that
                // expected was made from.
                write_file(invitems_dat, import ? old_products : old_products + added);
                test::spill(exported, old_export);
                background b(import ? std::vector<std::string>{"import", "products", file, "--root", root.string()}
                                    : std::vector<std::string>{"export", "products", "-o", exported.string(), "--root",
                                                               root.string()},
                             scratch);
                std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
                // Even if the child has already ended, its pid stays reserved until it is waited
                // for, so the signal cannot hit another process.
                kill(b.pid, sig);
                const int status = b.wait();
                const std::string err = test::slurp(scratch / "bg.err");
                const bool done = WIFEXITED(status) && WEXITSTATUS(status) == 0;
                if (!done) {
                    ++stopped;
                    // Either the default action before the command began, or the command's own stop.
                    if (WIFEXITED(status)) {
                        // The command ends with 128 plus the signal number, as shells report it:
                        // 130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP.
                        EXPECT_EQ(WEXITSTATUS(status), 128 + sig) << err;
                        EXPECT_NE(err.find(std::string("stopped by SIG") + sigabbrev_np(sig)), std::string::npos)
                            << err;
                    } else {
                        EXPECT_EQ(WTERMSIG(status), sig);
                    }
                }
                // Ended by the signal's own action, before the command began or after it was done
                // (its handlers gone), the file is the old one or the whole new one.
                const bool either = !done && !WIFEXITED(status);
                if (import) {
                    const std::string now = file_bytes(invitems_dat);
                    // When the signal's default action ended the process, the status cannot tell
                    // how far it came, so both whole files are accepted; in the other cases the
                    // status decides which one it must be.
                    if (either)
                        EXPECT_TRUE(now == old_products || now == old_products + added);
                    else
                        EXPECT_EQ(now, done ? old_products + added : old_products);
                } else {
                    const std::string now = test::slurp(exported);
                    if (either)
                        EXPECT_TRUE(now == old_export || now == expected);
                    else
                        EXPECT_EQ(now, done ? expected : old_export);
                }
                EXPECT_EQ(leftovers(), std::vector<std::string>{});
                // The export's temporary is made in the directory of its output file, which
                // leftovers does not search.
                for (const auto& e : fsys::directory_iterator(scratch))
                    EXPECT_EQ(e.path().filename().string().find("out.csv.new"), std::string::npos) << e.path();
            }
    // If every run had finished before its signal, the loop would have proved nothing about being
    // stopped.
    EXPECT_GT(stopped, 0);
}

// A large JSON import, read in pieces on several threads, stopped at many moments: the file is
// the old one, or the whole new one when it was done.
TEST_F(command_safety, a_signal_at_any_moment_of_a_json_import_changes_nothing_or_completes) {
    std::string added, json = "[\n";
    char object[192];
    for (int i = 0; i < 150000; ++i) {
        // The separator comes before each object except the first, since JSON allows no comma
        // after the last.
        std::snprintf(object, sizeof object,
                      "%s{\"category\": \"AB\", \"supplier\": \"ACME\", \"code\": \"C%07d\", \"priority\": 1, "
                      "\"description\": \"PAD\", \"unit\": \"PK\", \"price\": 1.75, \"reorder_point\": 3, "
                      "\"reorder_quantity\": 12}",
                      i ? ",\n" : "", i);
        json += object;
        char code[16];
        std::snprintf(code, sizeof code, "C%07d", i);
        // Must match the values in the object above field by field, as the file is compared byte
        // by byte.
        added += bytes_of(test::product_rec("AB", "ACME", code, 1, "PAD", "PK", 1.75f, 3, 12));
    }
    json += "\n]\n";
    const std::string file = (scratch / "in.json").string();
    test::spill(file, json);
    int stopped = 0;
    for (int sig : {SIGINT, SIGTERM})
        for (int delay_ms : {1, 10, 25, 45, 70, 100, 150}) {
            SCOPED_TRACE(std::string("SIG") + sigabbrev_np(sig) + " after " + std::to_string(delay_ms) + " ms");
            write_file(invitems_dat, old_products);
            background b({"import", "products", file, "--root", root.string()}, scratch);
            std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
            kill(b.pid, sig);
            const int status = b.wait();
            const std::string err = test::slurp(scratch / "bg.err");
            const bool done = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            const std::string now = file_bytes(invitems_dat);
            if (!done) ++stopped;
            if (done) {
                EXPECT_EQ(now, old_products + added);
            } else if (WIFEXITED(status)) {
                // The command caught the signal itself, so it must say that nothing was written
                // and the old file must be intact.
                EXPECT_EQ(WEXITSTATUS(status), 128 + sig) << err;
                EXPECT_NE(err.find("nothing was written"), std::string::npos) << err;
                EXPECT_EQ(now, old_products);
            } else {
                EXPECT_TRUE(now == old_products || now == old_products + added);
            }
            EXPECT_TRUE(leftovers().empty());
        }
    EXPECT_GT(stopped, 0);
}

TEST_F(command_safety, an_export_to_a_file_failed_or_stopped_leaves_the_old_file) {
    const fsys::path out = scratch / "out.csv";
    const std::string old_export = "an earlier export\n";
    // Exporting changes no data, so one reference holds for the whole test.
    const auto expected = run("export products").out;
    struct fault_case {
        const char* variable;
        const char* value;
        int status;
        bool replaced;
    } cases[] = {
        {"QV_FAULT_WRITE", "1", 1, false},
        {"QV_FAULT_SYNC", "1", 1, false},
        {"QV_FAULT_RENAME", "1", 1, false},
        {"QV_FAULT_STOP", "export.written", 99, false},
        {"QV_FAULT_STOP", "export.renamed", 99, true},
    };
    for (const fault_case& f : cases) {
        SCOPED_TRACE(std::string(f.variable) + "=" + f.value);
        test::spill(out, old_export);
        test::command_outcome outcome{};
        {
            scoped_env env(f.variable, f.value);
            outcome = run("export products -o '" + out.string() + "'");
        }
        EXPECT_EQ(outcome.status, f.status) << outcome.err;
        EXPECT_EQ(test::slurp(out), f.replaced ? expected : old_export);
        // Only reported failures are searched for a temporary; a run stopped at export.written had
        // no chance to remove its own.
        if (f.status == 1) {
            EXPECT_NE(outcome.err.find("cannot write " + out.string()), std::string::npos) << outcome.err;
            for (const auto& e : fsys::directory_iterator(scratch))
                EXPECT_EQ(e.path().filename().string().find("out.csv.new"), std::string::npos) << e.path();
        }
    }
    // A new file takes the usual permissions, an existing one keeps its own.
    chmod(out.c_str(), 0640);
    EXPECT_EQ(run("export products -o '" + out.string() + "'").status, 0);
    // The mode set just before is still there although the content was replaced, so the new file
    // took it over from the old one.
    EXPECT_EQ(fsys::status(out).permissions() & fsys::perms::all, fsys::perms(0640));
    EXPECT_EQ(test::slurp(out), expected);
    // A link stays a link to the file replaced; a pipe is written as it goes.
    const fsys::path link = scratch / "link.csv";
    // Puts the old text back, so the comparison after the next export shows that the file behind
    // the link was written.
    test::spill(out, old_export);
    fsys::create_symlink(out, link);
    EXPECT_EQ(run("export products -o '" + link.string() + "'").status, 0);
    // A rename onto the link's own name would have left a regular file here.
    EXPECT_TRUE(fsys::is_symlink(link));
    EXPECT_EQ(test::slurp(out), expected);
    // Piping into cat makes /dev/stdout a pipe, which cannot be replaced by a rename.
    EXPECT_EQ(test::shell_output(QV_BINARY " export products -o /dev/stdout --root '" + root.string() + "' | cat"),
              expected);
}

TEST_F(command_safety, a_repair_stopped_at_any_step_keeps_the_damaged_file_or_the_repaired) {
    const std::string sound = file_bytes(categor_dat);
    const std::string damaged = sound + "torn";
    // The steps in the order in which they happen: the damaged file is first kept as a copy, and
    // only then is the repaired one written and renamed into place.
    for (const char* step : {"repair.kept.written", "repair.kept.renamed", "repair.written", "repair.renamed"}) {
        SCOPED_TRACE(step);
        // The dot at the end of the prefix spares categor.dat itself and removes the copies and
        // temporaries left by the previous step.
        for (const auto& e : fsys::directory_iterator(root / "data"))
            if (e.path().filename().string().rfind("categor.dat.", 0) == 0) fsys::remove(e.path());
        write_file(categor_dat, damaged);
        {
            scoped_env env("QV_FAULT_STOP", step);
            EXPECT_EQ(run("check --repair").status, 99);
        }
        const std::string now = file_bytes(categor_dat);
        EXPECT_TRUE(now == damaged || now == sound) << now.size();
        // Only after the last step may the file be the repaired one; at the three before it, the
        // damaged bytes must still be there.
        EXPECT_EQ(now == sound, std::strcmp(step, "repair.renamed") == 0);
        // A second repair finishes the job whatever the first left.
        const auto again = run("check --repair");
        EXPECT_EQ(file_bytes(categor_dat), sound) << again.out;
        EXPECT_EQ(run("check").status, 0) << run("check").out;
    }
}

TEST_F(command_safety, hostile_inputs_are_refused_at_once_and_never_hold_the_lock) {
    const fsys::path fifo = scratch / "fifo";
    // Opening a FIFO for reading normally blocks until a writer comes, so the command has to judge
    // the kind of file without waiting.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fsys::path huge = scratch / "huge.csv";
    test::spill(huge, "");
    // One byte more than 2^30, the smallest size over the limit.
    fsys::resize_file(huge, (std::uintmax_t{1} << 30) + 1);  // sparse: no disk taken
    const fsys::path long_line = scratch / "long.csv";
    test::spill(long_line, "name,street,city,state,zip,phone,fax\n" + std::string(3 << 20, 'A') + "\n");
    struct hostile {
        std::string args;
        std::string message;
    } cases[] = {
        {"import vendors /dev/zero", "cannot read /dev/zero: is not a regular file"},
        {"import vendors - </dev/zero", "cannot read -: holds a NUL byte: not a text file"},
        {"import vendors '" + fifo.string() + "'", "cannot read " + fifo.string() + ": is not a regular file"},
        {"import vendors '" + huge.string() + "'", "is larger than 1 GiB, the most an import reads"},
        {"import vendors '" + long_line.string() + "'", ":2: a line longer than 1 MiB, the most a CSV line may hold"},
    };
    const auto before = test::tree_bytes(root);
    for (const hostile& h : cases) {
        SCOPED_TRACE(h.args);
        const auto started = std::chrono::steady_clock::now();
        // timeout ends a hanging command after 20 seconds with status 124, so a hang fails the
        // status check and does not block the tests.
        const auto outcome = shell("timeout 20 " QV_BINARY " " + h.args + " --root '" + root.string() + "'");
        EXPECT_EQ(outcome.status, 1) << outcome.err;
        EXPECT_NE(outcome.err.find(h.message), std::string::npos) << outcome.err;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    }
    // Compared once for all the cases, since none of them may change a file.
    EXPECT_EQ(test::tree_bytes(root), before);

    // Standard input that waits is read before the lock is taken: others may write meanwhile.
    int pipe_fds[2];
    // Close-on-exec keeps the write end out of the importer and the repair; an importer holding a
    // copy of it would never see the end of its own input.
    ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
    background importer({"import", "categories", "-", "--root", root.string()}, scratch, pipe_fds[0]);
    close(pipe_fds[0]);
    // Gives the importer time to start and wait on the empty pipe before the repair asks for the
    // lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto repair = run("check --repair");
    // Any other status will do, as the point is only that the waiting import does not hold the
    // lock.
    EXPECT_NE(repair.status, status_locked) << repair.err;
    const std::string rows = "code,description\nCD,TOOLS\n";
    ASSERT_EQ(write(pipe_fds[1], rows.data(), rows.size()), static_cast<ssize_t>(rows.size()));
    // The importer sees the end of its input only now; without this close, the wait below would
    // never return.
    close(pipe_fds[1]);
    const int status = importer.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << test::slurp(scratch / "bg.err");
    EXPECT_EQ(file_bytes(categor_dat),
              bytes_of(test::cat_rec("AB", "HARDWARE")) + bytes_of(test::cat_rec("CD", "TOOLS")));
}

}  // namespace
}  // namespace qv
