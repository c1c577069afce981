// The settings files: every key read and checked, the command line over the environment over
// the user's file over the system's, faults named by file and line, `config set` editing the
// user's file in place, and the program and `quorvane config` as a user runs them.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "store/settings.h"
#include "store/settings_file.h"
#include "tests/command_run.h"

namespace qv {
namespace {

using namespace test;

// Gives each test a system file and a user's file of its own under the scratch directory, with the
// user's file where the program looks when HOME is scratch/home. Tests either call load, which
// reads both files inside this process, or program, which starts the built binary with its own
// environment. Settings and environment variables belong to the whole process, so TearDown puts
// both back before the next test.
class settings_files : public command_root {
  protected:
    void SetUp() override {
        command_root::SetUp();
        system_file = (scratch / "etc-config").string();
        user_file = (scratch / "home/.config/quorvane/config").string();
        std::filesystem::create_directories(scratch / "home/.config/quorvane");
    }
    void TearDown() override {
        // The variables the tests set in this process; one left behind would outrank the files of
        // the next test.
        for (const char* v : {"QUORVANE_PAPER", "QUORVANE_LPT1"}) unsetenv(v);
        setenv("HOME", home.c_str(), 1);
        clear_settings();
        command_root::TearDown();
    }
    // The built program with `env` before it (NAME=value ...), standard input not a terminal.
    command_outcome program(const std::string& env, const std::string& args) {
        const auto out = scratch / "cmd.out", err = scratch / "cmd.err";
        // The line goes through the shell, so callers must quote paths and arguments with spaces
        // inside `env` and `args` themselves.
        std::string line = "env " + env + " " + QV_BINARY + " " + args + " </dev/null >'" + out.string() + "' 2>'" +
                           err.string() + "'";
        int status = std::system(line.c_str());
        // A shell that did not exit normally gives -1, which no expected status can match, since
        // exit statuses run from 0 to 255.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
    }
    // Loads `system` and `user` (no file for an empty text); the error, "" when they read.
    std::string load(const std::string& system, const std::string& user) {
        // Both files go first, because a test may load many times and an empty text must mean a
        // missing file, not the one left by the previous load.
        std::filesystem::remove(system_file);
        std::filesystem::remove(user_file);
        if (!system.empty()) spill(system_file, system);
        if (!user.empty()) spill(user_file, user);
        // Values from an earlier load, and any given as from the command line, are dropped here,
        // so a test that needs a command-line value cannot use this helper.
        clear_settings();
        std::string error;
        return load_settings_from(system_file, user_file, error) ? "" : error;
    }
    std::string system_file, user_file;
    // Read when the fixture is constructed, before a test body changes HOME, so that TearDown can
    // restore it.
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "/";
};

TEST_F(settings_files, every_key_is_read_in_its_stored_form) {
    // HOME is fixed before the load so that "~/orders" and "~/logo.svg" have a known expansion,
    // /home/clerk/orders and /home/clerk/logo.svg.
    setenv("HOME", "/home/clerk", 1);
    ASSERT_EQ(load("", R"(# the office's settings
root = "~/orders"
lpt1 = "pdf|lp -t \"Purchase orders\" -d office"
lpt2 = "|lpr"
archiver = "/opt/zip-it"
backup-to = "/mnt/backup"
backup-keep = 12
paper = "Letter"
pdf-layout = "FORM"
database = "postgresql://clerk:secret@db/purchasing"
mail-from = "orders@example.com"
sendmail = "/usr/sbin/sendmail -t"

[company]
name = "ACME SUPPLY"
address = ["1 Main St", "Springfield, IL 62701"]
telephone = "217-555-0100"
email = "buying@acme.example"
logo = "~/logo.svg"
bill-to = ["ACME Accounts", "PO Box 9"]
payment-terms = "Net 30"
note = "Deliver to the rear dock."
signature = true
)"),
              "");
    // The stored form is a text for every key: "Letter" and "FORM" are lowered, 12 and true become
    // "12" and "true", and an array becomes its elements joined by newlines, so the two address
    // lines read back as one text with a line break.
    const std::pair<const char*, const char*> expected[] = {
        {"root", "/home/clerk/orders"},
        {"lpt1", "pdf|lp -t \"Purchase orders\" -d office"},
        {"lpt2", "|lpr"},
        {"archiver", "/opt/zip-it"},
        {"backup-to", "/mnt/backup"},
        {"backup-keep", "12"},
        {"paper", "letter"},
        {"pdf-layout", "form"},
        {"database", "postgresql://clerk:secret@db/purchasing"},
        {"mail-from", "orders@example.com"},
        {"sendmail", "/usr/sbin/sendmail -t"},
        {"company.name", "ACME SUPPLY"},
        {"company.address", "1 Main St\nSpringfield, IL 62701"},
        {"company.telephone", "217-555-0100"},
        {"company.email", "buying@acme.example"},
        {"company.logo", "/home/clerk/logo.svg"},
        {"company.bill-to", "ACME Accounts\nPO Box 9"},
        {"company.payment-terms", "Net 30"},
        {"company.note", "Deliver to the rear dock."},
        {"company.signature", "true"},
    };
    for (const auto& [key, value] : expected) EXPECT_EQ(setting(key), value) << key;
    size_t keys = 0;
    // The table ends at an entry with a null name. Its length must equal the 20 pairs above, so
    // adding a key to the program fails here until it gets a line in the file and a pair in the
    // list.
    for (const setting_key* k = setting_keys; k->name; ++k) ++keys;
    EXPECT_EQ(keys, std::size(expected)) << "a key without a case here";

    // Until this call the values are only looked up by name; it carries them into app_settings,
    // where backup-keep is a number and the printers are indexed by their own number, lpt2 at
    // lpt[2].
    apply_settings();
    EXPECT_EQ(app_settings.root, "/home/clerk/orders");
    EXPECT_EQ(app_settings.lpt[2], "|lpr");
    EXPECT_EQ(app_settings.backup_keep, 12);
    EXPECT_EQ(app_settings.pdf_layout, "form");
    EXPECT_EQ(shown_setting(*find_setting_key("database"), setting("database")),
              "postgresql://clerk:****@db/purchasing");
    // The password is masked in both ways of writing a connection, inside a URL and as a password=
    // word, and the rest of the text stays as it was.
    EXPECT_EQ(shown_setting(*find_setting_key("database"), "host=db password=secret dbname=p"),
              "host=db password=**** dbname=p");
}

TEST_F(settings_files, the_command_line_over_the_environment_over_the_users_file_over_the_systems) {
    // The keys are spread to show each layer: paper and backup-keep are only in the system's file,
    // while lpt1 and lpt2 are in both files and must come from the user's.
    const std::string system = "paper = \"letter\"\nlpt1 = \"/dev/lp0\"\nlpt2 = \"sys2\"\nbackup-keep = 2\n";
    const std::string user = "lpt1 = \"user1\"\nlpt2 = \"user2\"\n";
    ASSERT_EQ(load(system, user), "");
    EXPECT_EQ(setting("paper"), "letter");
    EXPECT_EQ(setting_from(*find_setting_key("paper")).where, system_file + ":1");
    EXPECT_EQ(setting("lpt1"), "user1");
    EXPECT_EQ(setting_from(*find_setting_key("lpt1")).where, user_file + ":1");
    EXPECT_EQ(setting("backup-keep"), "2");

    setenv("QUORVANE_LPT1", "env1", 1);
    setenv("QUORVANE_PAPER", "A4", 1);
    clear_settings();
    std::string error;
    // The command-line value is set after the clear and before the load, and the load must leave
    // it standing over env1, user1 and /dev/lp0.
    ASSERT_TRUE(set_from_command_line("lpt1", "cli1", error)) << error;
    ASSERT_TRUE(load_settings_from(system_file, user_file, error)) << error;
    EXPECT_EQ(setting("lpt1"), "cli1");
    EXPECT_EQ(setting_from(*find_setting_key("lpt1")).origin, setting_origin::command_line);
    // A value from the environment gets the same treatment as one from a file: "A4" is stored as
    // "a4", and its origin is the variable's name instead of a file and line.
    EXPECT_EQ(setting("paper"), "a4");
    EXPECT_EQ(setting_from(*find_setting_key("paper")).where, "QUORVANE_PAPER");
    EXPECT_EQ(setting("lpt2"), "user2");
    EXPECT_EQ(setting("database"), "");
}

TEST_F(settings_files, faults_are_named_by_file_and_line) {
    struct fault_case {
        std::string in_system, in_user;
        // Starts with USER or SYSTEM in place of the path, which is known only at run time. A text
        // ending in a space is only the beginning of the error, for cases where the parser chooses
        // the words.
        std::string error;  // after the file's name
    };
    const fault_case cases[] = {
        {"", "paper = \"a4\"\nlpt3 = \"x\"\n", "USER:2: unknown key 'lpt3'"},
        {"", "\n\npaper = \"a5\"\n", "USER:3: invalid paper size 'a5' (a4 or letter)"},
        {"", "pdf-layout = \"poster\"\n", "USER:1: invalid PDF layout 'poster' (document or form)"},
        {"", "backup-keep = 10000\n", "USER:1: invalid number of back-ups to keep '10000'"},
        {"", "backup-keep = \"many\"\n", "USER:1: invalid number of back-ups to keep 'many'"},
        {"", "root = 7\n", "USER:1: root takes a text in quotes"},
        {"", "[company]\nname = \"A\"\nsignature = \"perhaps\"\naddress = [1]\n",
         "USER:3: invalid signature line setting 'perhaps' (true or false)"},
        {"", "[printer]\nport = 1\n", "USER:1: unknown section [printer]"},
        {"", "lpt1 = pdf:/tmp/\n", "USER:1: "},  // not TOML: the parser's own words follow
        {"paper = \"a4\"\nfrobnicate = 1\n", "lpt1 = \"x\"\n", "SYSTEM:2: unknown key 'frobnicate'"},
        // Outside ASCII where TOML takes none: the parser's own words, never undefined behaviour.
        {"", "paper = \"a4\"\n[comAan\xef\xb2\xbf]\n", "USER:2: "},
        {"", "[company]\nnote = \"\"\"a\n\\\xcc\x86\"\"\"\n", "USER:3: "},
        {"", "ee=2\"Q\xcb\xafP\"\n", "USER:1: "},
        // Outside ASCII in quotes and comments is read.
        {"",
         "# M\xc3\xbcller\n[company]\nname = \"M\xc3\xbcller \\\" GmbH\" # \xc3\xbc\n"
         "address = [\"\"\"Stra\xc3\x9f"
         "e\n1\"\"\"\", 'K\xc3\xb6ln']\nsignature = 'perhaps'\n",
         "USER:6: invalid signature line setting 'perhaps' (true or false)"},
    };
    for (const fault_case& c : cases) {
        std::string error = load(c.in_system, c.in_user);
        std::string want = c.error;
        // Swaps the word before the first colon for the real path, so "USER:2: unknown key 'lpt3'"
        // becomes the user's file followed by ":2: unknown key 'lpt3'".
        want.replace(0, want.find(':'), want[0] == 'U' ? user_file : system_file);
        if (want.back() == ' ') {
            EXPECT_EQ(error.substr(0, want.size()), want) << c.in_user;
            // The parser must have added something after the position; a bare file and line would
            // not tell the user what is wrong.
            EXPECT_GT(error.size(), want.size()) << c.in_user;
        } else {
            EXPECT_EQ(error, want) << c.in_user;
        }
    }
    // The environment is checked even with no file at all. This comes after the loop because the
    // variable would otherwise be read by every load above.
    setenv("QUORVANE_PAPER", "a3", 1);
    EXPECT_EQ(load("", ""), "QUORVANE_PAPER: invalid paper size 'a3' (a4 or letter)");
}

TEST_F(settings_files, config_set_edits_the_users_file_in_place) {
    const std::string path = (scratch / "home/.config/quorvane/config").string();
    spill(path,
          "# my printer\nlpt1 = \"/dev/lp0\"  # the old one\nlpt2 = \"|lpr\"\n\n[company]\nname = \"ACME\"\naddress = "
          "[\n  \"1 Main\",\n  \"Town\",\n]\n");
    const setting_key& lpt1 = *find_setting_key("lpt1");
    const setting_key& address = *find_setting_key("company.address");
    std::string error;
    ASSERT_TRUE(write_setting_file(path, lpt1, "|lp -d office", error)) << error;
    ASSERT_TRUE(write_setting_file(path, *find_setting_key("paper"), "LETTER", error)) << error;
    ASSERT_TRUE(write_setting_file(path, address, "2 Side St\nCity \"West\"", error)) << error;
    ASSERT_TRUE(write_setting_file(path, *find_setting_key("company.signature"), "yes", error)) << error;
    ASSERT_TRUE(write_setting_file(path, *find_setting_key("root"), "~/orders", error)) << error;
    // An existing key is replaced where it stands, losing the comment at its end but not the one
    // above it, and the address array shrinks from four lines to one. New keys join the end of
    // their section, so paper and root land before the blank line ahead of [company]. Values are
    // written in their checked form ("LETTER" as letter, "yes" as true), but "~/orders" keeps its
    // tilde.
    EXPECT_EQ(slurp(path),
              "# my printer\nlpt1 = \"|lp -d office\"\nlpt2 = \"|lpr\"\npaper = \"letter\"\nroot = "
              "\"~/orders\"\n\n[company]\nname = \"ACME\"\n"
              "address = [\"2 Side St\", \"City \\\"West\\\"\"]\nsignature = true\n");

    // A refused value, and a file that does not read, leave the file as it is.
    const std::string before = slurp(path);
    EXPECT_FALSE(write_setting_file(path, *find_setting_key("paper"), "a5", error));
    EXPECT_EQ(error, "invalid paper size 'a5' (a4 or letter)");
    spill(path, before + "oops = \n");
    EXPECT_FALSE(write_setting_file(path, lpt1, "x", error));
    // A file that does not parse is named with its path, whereas the refused value above is
    // reported without one.
    EXPECT_EQ(error.rfind(path + ":", 0), 0u) << error;
    EXPECT_EQ(slurp(path), before + "oops = \n");

    // A new file, and the directories above it, are made; only its owner may read it.
    const std::string fresh = (scratch / "new/quorvane/config").string();
    ASSERT_TRUE(write_setting_file(fresh, *find_setting_key("company.name"), "ACME", error)) << error;
    EXPECT_EQ(slurp(fresh), "[company]\nname = \"ACME\"\n");
    struct stat st {};
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Each directory must hold nothing but config, so a temporary file left by a write, successful
    // or refused, fails here.
    for (const std::string& p : {path, fresh})
        for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(p).parent_path()))
            EXPECT_EQ(e.path().filename(), "config") << "left beside it: " << e.path();
}

// The program itself: a bad file ends the start before the screen with status 2; `quorvane
// config` shows each value with its origin and the password masked.
TEST_F(settings_files, the_program_and_the_config_command) {
    const std::string env = "HOME='" + (scratch / "home").string() + "' XDG_CONFIG_HOME=";
    spill(user_file, "lpt1 = \"/dev/null\"\n\ndatabase = \"postgresql://clerk:hunter2@db/p\"\nlpt9 = \"x\"\n");
    command_outcome bad = program(env, "");
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "quorvane: " + user_file + ":4: unknown key 'lpt9'\n");
    // A subcommand stops on the bad file too, even though --root is given and the fault has
    // nothing to do with the export.
    EXPECT_EQ(program(env, "export categories --root '" + root.string() + "'").status, 2);

    spill(user_file, "lpt1 = \"/dev/null\"\n\ndatabase = \"postgresql://clerk:hunter2@db/p\"\n");
    command_outcome shown = program(env + " QUORVANE_PAPER=letter", "config");
    EXPECT_EQ(shown.status, 0) << shown.err;
    // The leading newline ties the match to the start of a line, so a commented-out "# lpt1" would
    // not pass.
    EXPECT_NE(shown.out.find("\nlpt1 = \"/dev/null\"  # " + user_file + ":1\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("\npaper = \"letter\"  # environment QUORVANE_PAPER\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("\ndatabase = \"postgresql://clerk:****@db/p\"  # " + user_file + ":3\n"),
              std::string::npos)
        << shown.out;
    EXPECT_EQ(shown.out.find("hunter2"), std::string::npos);
    EXPECT_NE(shown.out.find("\n# lpt2 is not set: the spool file "), std::string::npos) << shown.out;

    // Each shell word becomes one element of the array. The user's file has no [company] section
    // yet, so the command has to add one.
    command_outcome set = program(env, "config set company.address '1 Main St' 'Town'");
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_NE(slurp(user_file).find("[company]\naddress = [\"1 Main St\", \"Town\"]\n"), std::string::npos);
    // Three refusals with the same status as a bad file: a value the key does not take, an unknown
    // key, and two values for a key that holds one.
    EXPECT_EQ(program(env, "config set paper a5").status, 2);
    EXPECT_EQ(program(env, "config set nosuch x").status, 2);
    EXPECT_EQ(program(env, "config set paper a4 letter").status, 2);
}

}  // namespace
}  // namespace qv
