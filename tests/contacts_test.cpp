// quorvane contacts and the contacts' import and export, run as the built program: what is
// kept, the refusals (nothing written), the check of the file, the back-up, and mail's
// dry run, which needs no server.
#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/mail_fixture.h"
#include "utility/back_up.h"

namespace qv {
namespace {

using namespace test;
namespace fs = std::filesystem;

using contacts = mail_root;

const char stored_heading[] = "vendor\tname\temail\n";

// Covers how typed values are tidied: 'acme supply' and 'Acme Supply' reach the same row, and the
// blanks after BOLT WORKS are dropped. The file is compared whole, so row order, tabs and the
// joining of addresses all count.
TEST_F(contacts, set_list_and_remove_keep_one_line_a_vendor) {
    ASSERT_EQ(run("contacts set 'acme supply' --email orders@acme.example --name 'Jane Roe'").status, 0);
    ASSERT_EQ(run("contacts set 'BOLT WORKS  ' -e a@bolt.example -e \"b.c\"@bolt.example").status, 0);
    // A name alone changes the name; new addresses replace the old ones.
    ASSERT_EQ(run("contacts set 'Acme Supply' --email buy@acme.example").status, 0);
    // Jane Roe is still there because the last set gave no --name. BOLT WORKS has an empty name,
    // which shows as two tabs in a row: the column is kept even when blank.
    EXPECT_EQ(file_bytes("data/contacts.tsv"), std::string(stored_heading) +
                                                   "ACME SUPPLY\tJane Roe\tbuy@acme.example\n"
                                                   "BOLT WORKS\t\ta@bolt.example, b.c@bolt.example\n");
    command_outcome o = run("contacts list");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "ACME SUPPLY\tJane Roe\tbuy@acme.example\nBOLT WORKS\t\ta@bolt.example, b.c@bolt.example\n");
    EXPECT_EQ(run("contacts remove 'bolt works'").status, 0);
    EXPECT_EQ(run("contacts list").out, "ACME SUPPLY\tJane Roe\tbuy@acme.example\n");
    EXPECT_EQ(run("check").status, 0);
}

// Status 1 is for a well-formed command whose value or vendor is refused, 2 for a wrong command
// line. One comparison of the tree after the loop covers all the cases, so if it fails, the case
// that wrote something has to be found by hand.
TEST_F(contacts, refusals_name_the_value_and_change_nothing) {
    // Gives the refused commands a stored file they could damage. BOLT WORKS must stay without a
    // contact, since the cases 'has no contact yet' and 'has no contact' depend on it.
    ASSERT_EQ(run("contacts set 'ACME SUPPLY' --email orders@acme.example").status, 0);
    const auto before = tree_bytes(root);
    struct refusal {
        // Put after "contacts " and read by the shell, which is how the printf case gets a real
        // tab into the name.
        const char* args;
        int status;
        const char* said;
    } cases[] = {
        {"set 'NO SUCH CO' --email a@b.example", 1, "'NO SUCH CO' is not a vendor on file"},
        {"set 'BOLT WORKS'", 1, "has no contact yet: give --email ADDR"},
        {"set 'BOLT WORKS' --email 'Bolt <a@bolt.example>'", 1, "'Bolt <a@bolt.example>' is not an e-mail address"},
        {"set 'BOLT WORKS' --email a@bolt.example.", 1, "is not an e-mail address"},
        {"set 'BOLT WORKS' --email a..b@bolt.example", 1, "is not an e-mail address"},
        {"set 'BOLT WORKS' --email 'a@bolt.example,c@bolt.example'", 1, "holds a comma"},
        {"set 'BOLT WORKS' --email 'zoë@bolt.example'", 1, "outside ASCII"},
        {"set 'BOLT WORKS' --email a@bolt.example --name \"$(printf 'A\\tB')\"", 1, "without tabs or line ends"},
        {"remove 'BOLT WORKS'", 1, "vendor 'BOLT WORKS' has no contact"},
        {"set 'ACME SUPPLY' 'BOLT WORKS' --email a@b.example", 2, "takes one VENDOR"},
        {"remove 'ACME SUPPLY' --email a@b.example", 2, "--email and --name are for set"},
        {"forget 'ACME SUPPLY'", 2, "unknown action 'forget'"},
    };
    for (const refusal& r : cases) {
        command_outcome o = run(std::string("contacts ") + r.args);
        EXPECT_EQ(o.status, r.status) << r.args << "\n" << o.err;
        EXPECT_NE(o.err.find(r.said), std::string::npos) << r.args << "\n" << o.err;
        // rfind with position 0 can match only at the start, so this asks that the error text
        // begin with the program and command.
        EXPECT_EQ(o.err.rfind("quorvane contacts: ", 0), 0u) << o.err;
    }
    EXPECT_EQ(tree_bytes(root), before);
}

TEST_F(contacts, import_refuses_every_bad_row_and_writes_nothing) {
    ASSERT_EQ(run("contacts set 'ACME SUPPLY' --email orders@acme.example").status, 0);
    const auto before = tree_bytes(root);
    spill(scratch / "bad.csv",
          "vendor,name,email\n"
          "acme supply,Jane Roe,\"a@acme.example, b@acme.example\"\n"
          "NO SUCH CO,,x@nosuch.example\n"
          "BOLT WORKS,,not an address\n"
          "acme supply,,c@acme.example\n"
          "BOLT WORKS,,\n");
    command_outcome o = run("import contacts '" + (scratch / "bad.csv").string() + "'");
    EXPECT_EQ(o.status, 1);
    for (const char* said : {"bad.csv:3: column vendor: 'NO SUCH CO' is not a vendor on file",
                             "bad.csv:4: column email: 'not an address' is not an e-mail address",
                             "bad.csv:5: column vendor: 'ACME SUPPLY' repeats line 2",
                             "bad.csv:6: column email: no e-mail address", "4 problems; nothing was written"})
        EXPECT_NE(o.err.find(said), std::string::npos) << said << "\n" << o.err;
    // The row itself is good; what is refused is the heading, which lacks the name column.
    spill(scratch / "columns.csv", "vendor,email\nACME SUPPLY,a@acme.example\n");
    o = run("import contacts '" + (scratch / "columns.csv").string() + "'");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("name"), std::string::npos) << o.err;
    EXPECT_EQ(tree_bytes(root), before);
}

// Addresses parted by a semicolon in the JSON come out joined by a comma and a blank, so the CSV
// field has to be quoted. Export ends its lines with CR LF, while import also takes the plain LF
// used in these inputs.
TEST_F(contacts, export_and_import_go_round_through_csv_and_json) {
    spill(scratch / "in.json",
          R"([{"vendor": "acme supply", "name": "Jane Roe", "email": "a@acme.example; b@acme.example"},
              {"vendor": "BOLT WORKS", "name": "", "email": "sales@bolt.example"}])");
    command_outcome o = run("import contacts '" + (scratch / "in.json").string() + "'");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "2 contacts imported\n");
    o = run("export contacts");
    EXPECT_EQ(o.out,
              "vendor,name,email\r\nACME SUPPLY,Jane Roe,\"a@acme.example, b@acme.example\"\r\nBOLT "
              "WORKS,,sales@bolt.example\r\n");
    // An edited export read back replaces those vendors' contacts and keeps the others.
    spill(scratch / "edit.csv", "vendor,name,email\nBOLT WORKS,Sam Bolt,sam@bolt.example\n");
    // ACME SUPPLY is not in the edited file and keeps its row: import merges by vendor, and a
    // vendor left out is not removed.
    ASSERT_EQ(run("import contacts '" + (scratch / "edit.csv").string() + "'").status, 0);
    EXPECT_EQ(file_bytes("data/contacts.tsv"), std::string(stored_heading) +
                                                   "ACME SUPPLY\tJane Roe\ta@acme.example, b@acme.example\n"
                                                   "BOLT WORKS\tSam Bolt\tsam@bolt.example\n");
}

TEST_F(contacts, check_reads_the_contacts_and_the_record_of_mailed_pos) {
    write_file("data/contacts.tsv", std::string(stored_heading) +
                                        "ACME SUPPLY\t\torders@acme.example\n"
                                        "GONE CO\t\tx@gone.example\n"
                                        "BOLT WORKS\t\tnot-an-address\n"
                                        "torn line\n");
    write_file("data/mailed.tsv",
               "po\twhen\tmessage_id\tto\n1000\t2026-01-02T03:04:05Z\t<a@b>\tx@y.example\n"
               "1400\t2026-01-02T03:04:05Z\t<c@d>\tx@y.example\n");
    write_file("data/mail-handoff.tsv", "po\twhen\tmessage_id\tto\n1002\t2026-01-02T03:04:05Z\t<e@f>\tx@y.example\n");
    command_outcome o = run("check");
    EXPECT_EQ(o.status, 1);
    for (const char* said :
         {"data/contacts.tsv: line 5: 1 columns, not 3", "data/contacts.tsv: GONE CO: not a vendor on file",
          "data/contacts.tsv: BOLT WORKS: 'not-an-address' is not an e-mail address",
          "data/mailed.tsv: PO 1400: is recorded as mailed but not stored",
          "data/mail-handoff.tsv: PO 1002: a hand-off begun 2026-01-02T03:04:05Z was cut short"})
        EXPECT_NE(o.out.find(said), std::string::npos) << said << "\n" << o.out;
    // The searches above would miss a false report on a good row; the total catches it.
    EXPECT_NE(o.out.find("5 problems found"), std::string::npos) << o.out;
}

TEST_F(contacts, the_back_up_holds_the_contacts_and_the_record) {
    ASSERT_EQ(run("contacts set 'ACME SUPPLY' --email orders@acme.example").status, 0);
    write_file("data/mailed.tsv", "po\twhen\tmessage_id\tto\n1000\t2026-01-02T03:04:05Z\t<a@b>\tx@y.example\n");
    const std::string zip = (scratch / "backup" / "purback.zip").string();
    // The command starts in the data root because '*.*' is taken relative to it. Single quotes
    // keep the shell from expanding the pattern or eating the backslash, and the variable sends
    // the a: archive to the scratch directory.
    ASSERT_EQ(std::system(("cd '" + root.string() + "' && QUORVANE_BACKUP_DIR='" + (scratch / "backup").string() +
                           "' '" + archiver_path() + "' -u '-&rP' 'a:\\purback.zip' '*.*' >/dev/null")
                              .c_str()),
              0);
    // unzip -p prints only the member's bytes, so its output can be compared directly with the
    // file. The names show that the archive keeps the data/ directory.
    for (const char* f : {"data/contacts.tsv", "data/mailed.tsv"})
        EXPECT_EQ(shell_output("unzip -p '" + zip + "' " + f), file_bytes(f)) << f;
}

// Stops each change at two points: with the new file written beside the old, and after the rename
// has put it in place. Before the rename the old contents must stand whole, after it the new.
TEST_F(contacts, a_change_cut_short_leaves_the_old_file_or_the_new) {
    ASSERT_EQ(run("contacts set 'ACME SUPPLY' --email old@acme.example").status, 0);
    const std::string old_file = file_bytes("data/contacts.tsv");
    spill(scratch / "in.csv", "vendor,name,email\nACME SUPPLY,,new@acme.example\n");
    // Both changes end in the same row, so one expected text serves for either.
    const std::string changes[] = {"contacts set 'ACME SUPPLY' --email new@acme.example",
                                   "import contacts '" + (scratch / "in.csv").string() + "'"};
    for (const std::string& change : changes)
        for (const char* step : {"replace.new_written", "replace.renamed"}) {
            SCOPED_TRACE(change + " stopped at " + step);
            // The child process inherits this variable. It is unset straight after the run, or the
            // check and set that follow would be stopped as well.
            setenv("QV_FAULT_STOP", step, 1);
            command_outcome o = run(change);
            unsetenv("QV_FAULT_STOP");
            // Status 99 shows that the run ended at the named step; a run that never reached it
            // would not prove anything about the file.
            EXPECT_EQ(o.status, 99);
            const bool renamed = std::string(step) == "replace.renamed";
            EXPECT_EQ(file_bytes("data/contacts.tsv"),
                      renamed ? std::string(stored_heading) + "ACME SUPPLY\t\tnew@acme.example\n" : old_file);
            // A leftover new file is named by check and does not stand in the way of the next change.
            EXPECT_EQ(run("check").out.find("data/contacts.tsv.new: left over") != std::string::npos, !renamed);
            // Puts the old address back for the next round, and in the round stopped before the
            // rename shows that a set works with the leftover file present.
            ASSERT_EQ(run("contacts set 'ACME SUPPLY' --email old@acme.example").status, 0);
            EXPECT_EQ(file_bytes("data/contacts.tsv"), old_file);
            // A leftover here would make check's answer wrong in the next round. remove only
            // returns false when the file is already gone.
            fs::remove(path("data/contacts.tsv.new"));
        }
}

// The tree is compared after both dry runs, and before company.txt is rewritten, which would
// itself change it.
TEST_F(contacts, mail_dry_run_writes_the_messages_and_records_nothing) {
    ASSERT_EQ(run("contacts set 'ACME SUPPLY' --email orders@acme.example").status, 0);
    const auto before = tree_bytes(root);
    command_outcome o = run("mail new --dry-run --mail-from buyer@northwind.example");
    EXPECT_EQ(o.status, 1) << o.err;  // BOLT WORKS has no address
    EXPECT_NE(o.err.find("2 written, 1 skipped"), std::string::npos) << o.err;
    EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n') > 20, true);
    // With no directory given, the messages go to standard output as an mbox: "From " with a blank
    // and no colon is the line that opens a message, not the From: header.
    EXPECT_EQ(o.out.rfind("From buyer@northwind.example ", 0), 0u);
    for (const char* part :
         {"Subject: Purchase order 1000\n", "Subject: Purchase order 1002\n", "To: orders@acme.example\n",
          "From: NORTHWIND TRADING <buyer@northwind.example>\n", "filename=PO-1002.pdf"})
        EXPECT_NE(o.out.find(part), std::string::npos) << part;
    fs::create_directories(scratch / "out");
    o = run("mail 1000 --dry-run='" + (scratch / "out").string() +
            "' --mail-from buyer@northwind.example --to x@y.example");
    EXPECT_EQ(o.status, 0) << o.err;
    const std::string eml = slurp(scratch / "out" / "PO-1000.eml");
    EXPECT_NE(eml.find("To: x@y.example\n"), std::string::npos) << eml;
    EXPECT_EQ(tree_bytes(root), before);
    // A company name outside ASCII: the message stays 7-bit, and reads back as written.
    write_file("company.txt", "Müller & Söhne GmbH\nHafenstraße 1\n");
    ASSERT_EQ(
        run("mail 1000 --dry-run='" + (scratch / "out").string() + "' --mail-from buyer@northwind.example").status, 0);
    const std::string seven = slurp(scratch / "out" / "PO-1000.eml");
    // The cast matters where char is signed: a byte above 127 would be negative there and pass the
    // test unnoticed.
    EXPECT_TRUE(std::all_of(seven.begin(), seven.end(), [](char c) { return static_cast<unsigned char>(c) < 128; }));
    nlohmann::json m = parsed(scratch / "out" / "PO-1000.eml", scratch / "parts");
    EXPECT_EQ(m["from_name"], nlohmann::json({"Müller & Söhne GmbH"}));
    // The "-- " line, with its trailing blank, is the usual mark for a signature, and both lines
    // of company.txt must follow it once the body is decoded.
    EXPECT_NE(std::string(m["body"]).find("\n-- \nMüller & Söhne GmbH\nHafenstraße 1\n"), std::string::npos)
        << m["body"];
    // A sender is required, and checked.
    EXPECT_EQ(run("mail new --dry-run").status, 2);
    // The sender must be a bare address; the form with a display name is refused, as it is for
    // contacts. The name in the From: header comes from company.txt instead.
    EXPECT_NE(run("mail new --dry-run --mail-from 'Buyer <b@n.example>'").err.find("is not an e-mail address"),
              std::string::npos);
}

}  // namespace
}  // namespace qv
