// quorvane mail against a real SMTP server (aiosmtpd) through msmtp: what arrives and where,
// the PDF it carries, the record that keeps each PO to one hand-off, and the failures.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "output/po_print.h"
#include "store/globals.h"
#include "store/settings.h"
#include "tests/mail_fixture.h"

namespace qv {
namespace {

using namespace test;
namespace fs = std::filesystem;

class mail_to_smtp : public mail_root {
  protected:
    void SetUp() override {
        mail_root::SetUp();
        if (!mail_parts_here()) GTEST_SKIP() << "needs /usr/bin/python3 with aiosmtpd, and msmtp";
        ASSERT_EQ(
            run("contacts set 'acme supply' --email orders@acme.example --email jane@acme.example --name 'Jane Roe'")
                .status,
            0);
    }
    void TearDown() override {
        server.stop();
        mail_root::TearDown();
    }
    void serve(bool refuse = false) {
        std::string why;
        ASSERT_TRUE(server.start(scratch / "inbox", refuse, why)) << why;
        const fs::path conf = scratch / "msmtprc";
        spill(conf, "defaults\nauth off\ntls off\naccount office\nhost 127.0.0.1\nport " + std::to_string(server.port) +
                        "\nfrom buyer@northwind.example\naccount default : office\n");
        fs::permissions(conf, fs::perms::owner_read | fs::perms::owner_write);
        sendmail = "--sendmail 'msmtp -C " + conf.string() + "'";
    }
    // `quorvane mail ARGS` from the company's buyer through msmtp, with `env` ("NAME=value") set.
    command_outcome mail(const std::string& args, const char* env = nullptr) {
        if (env) putenv(const_cast<char*>(env));
        command_outcome o = run("mail " + args + " --mail-from buyer@northwind.example " + sendmail);
        if (env) unsetenv(std::string(env, std::strchr(env, '=')).c_str());
        return o;
    }
    std::string pdf_text(const fs::path& pdf) { return shell_output("pdftotext -layout '" + pdf.string() + "' -"); }

    smtp_server server;
    std::string sendmail;
};

TEST_F(mail_to_smtp, each_new_po_arrives_once_at_its_vendor_with_its_pdf) {
    serve();
    command_outcome o = mail("new");
    // BOLT WORKS has no address: listed and skipped, the others sent, status 1.
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_NE(o.err.find("PO 1001: vendor 'BOLT WORKS' has no e-mail address"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("2 mailed, 1 skipped, 0 not sent"), std::string::npos) << o.err;
    const auto got = server.messages();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(recorded(), (std::vector<std::string>{"1000", "1002"}));

    std::string first_id;
    for (size_t i = 0; i < got.size(); ++i) {
        const std::string number = i == 0 ? "1000" : "1002";
        const fs::path out = scratch / ("parts-" + number);
        nlohmann::json m = parsed(got[i], out);
        EXPECT_EQ(m["from"], nlohmann::json({"buyer@northwind.example"}));
        EXPECT_EQ(m["from_name"], nlohmann::json({"NORTHWIND TRADING"}));
        EXPECT_EQ(m["to"], nlohmann::json({"orders@acme.example", "jane@acme.example"}));
        EXPECT_EQ(slurp(got[i].parent_path() / (std::to_string(i + 1) + ".rcpt")),
                  "orders@acme.example\njane@acme.example\n");
        EXPECT_EQ(m["subject"], "Purchase order " + number);
        const std::string body = m["body"];
        for (const char* part : {"Dear Jane Roe", "Purchase order: ", "Order date:     3/14/1994",
                                 "Ship by:        4/1/1994", "WAREHOUSE 2", "PEORIA, IL 61602", "Total cost:     $"})
            EXPECT_NE(body.find(part), std::string::npos) << part << "\n" << body;
        EXPECT_NE(body.find(number), std::string::npos);
        ASSERT_EQ(m["attachments"].size(), 1u);
        EXPECT_EQ(m["attachments"][0]["type"], "application/pdf");
        EXPECT_EQ(m["attachments"][0]["filename"], "PO-" + number + ".pdf");
        // The same document as `quorvane po N --pdf` makes of the same PO.
        const fs::path own = scratch / ("own-" + number + ".pdf");
        ASSERT_EQ(run("po " + number + " --pdf '" + own.string() + "'").status, 0);
        const std::string text = pdf_text(out / ("PO-" + number + ".pdf"));
        EXPECT_NE(text.find("PURCHASE ORDER"), std::string::npos) << text;
        EXPECT_EQ(text, pdf_text(own));
        if (i == 0) first_id = m["message_id"];
    }

    // Nothing more for the POs mailed; the printed PO 999 is not new and is not sent.
    o = mail("new");
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_EQ(server.messages().size(), 2u);
    // A range sends only what is not mailed yet; NUMBER sends again on purpose, same Message-ID.
    o = mail("999-1002");
    EXPECT_EQ(o.status, 1) << o.err;
    ASSERT_EQ(server.messages().size(), 3u);
    EXPECT_EQ(parsed(server.messages()[2], scratch / "p3")["subject"], "Purchase order 999");
    o = mail("1000");
    EXPECT_EQ(o.status, 0) << o.err;
    ASSERT_EQ(server.messages().size(), 4u);
    EXPECT_EQ(parsed(server.messages()[3], scratch / "p4")["message_id"], first_id);
    EXPECT_EQ(recorded(), (std::vector<std::string>{"1002", "999", "1000"}));
    EXPECT_EQ(recorded("data/mail-handoff.tsv"), std::vector<std::string>{});
    // --to sends to another address instead of the contact.
    o = mail("1001 --to purchasing@bolt.example");
    EXPECT_EQ(o.status, 0) << o.err;
    ASSERT_EQ(server.messages().size(), 5u);
    EXPECT_EQ(parsed(server.messages()[4], scratch / "p5")["to"], nlohmann::json({"purchasing@bolt.example"}));
    // The company section of the settings is on the mailed PDF as on `po N --pdf`.
    setenv("QUORVANE_COMPANY_PAYMENT_TERMS", "Net 30 days", 1);
    o = mail("1000");
    const fs::path own = scratch / "own-terms.pdf";
    const int made = run("po 1000 --pdf '" + own.string() + "'").status;
    unsetenv("QUORVANE_COMPANY_PAYMENT_TERMS");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(made, 0);
    ASSERT_EQ(server.messages().size(), 6u);
    parsed(server.messages()[5], scratch / "p6");
    const std::string text = pdf_text(scratch / "p6" / "PO-1000.pdf");
    EXPECT_NE(text.find("Net 30 days"), std::string::npos) << text;
    EXPECT_EQ(text, pdf_text(own));
}

TEST_F(mail_to_smtp, a_failed_hand_off_records_nothing_and_says_why) {
    struct failure {
        bool refuse;
        const char* sendmail;  // empty: msmtp to the server
        const char* said;
    } cases[] = {
        {true, "", "recipient refused by the test server"},
        {false, "--sendmail /bin/false", "/bin/false ended with status 1"},
        {false, "--sendmail /nonexistent/sendmail", "cannot start /nonexistent/sendmail: No such file or directory"},
        {false, "--sendmail 'msmtp --host=127.0.0.1 --port=1'", "msmtp ended with status"},
    };
    for (const failure& f : cases) {
        SCOPED_TRACE(f.said);
        serve(f.refuse);
        if (*f.sendmail) sendmail = f.sendmail;
        command_outcome o = mail("new");
        EXPECT_EQ(o.status, 1);
        EXPECT_NE(o.err.find("PO 1000: not sent: "), std::string::npos) << o.err;
        EXPECT_NE(o.err.find(f.said), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("0 mailed, 1 skipped, 2 not sent"), std::string::npos) << o.err;
        EXPECT_EQ(recorded(), std::vector<std::string>{});
        EXPECT_EQ(recorded("data/mail-handoff.tsv"), std::vector<std::string>{});
        server.stop();
        fs::remove_all(scratch / "inbox");
    }
    // With the server taking mail again, both arrive.
    serve();
    EXPECT_EQ(mail("new").status, 1);
    EXPECT_EQ(server.messages().size(), 2u);
    EXPECT_EQ(recorded(), (std::vector<std::string>{"1000", "1002"}));
}

TEST_F(mail_to_smtp, a_hand_off_cut_short_is_named_and_never_sent_again_by_itself) {
    struct stop {
        const char* env;
        size_t arrived;  // messages the server has once the first run stopped
        bool cut_short;  // whether the next run names PO 1000 as cut short
        bool resend;     // settled by sending again (else by --record-only)
    } stops[] = {
        {"QV_FAULT_STOP=mail.marked", 0, true, true},
        {"QV_FAULT_STOP=mail.handed_off", 1, true, false},
        {"QV_FAULT_STOP=mail.recorded", 1, false, false},
        {"QV_FAULT_STOP=replace.new_written:2", 1, true, true},  // the record's new file written, not yet renamed
    };
    for (const stop& s : stops) {
        SCOPED_TRACE(s.env);
        serve();
        command_outcome o = mail("new", s.env);
        EXPECT_EQ(o.status, 99) << o.err;
        EXPECT_EQ(server.messages().size(), s.arrived);
        o = mail("new");
        EXPECT_EQ(o.status, 1) << o.err;  // BOLT WORKS is skipped either way
        EXPECT_EQ(o.err.find("PO 1000: a hand-off begun") != std::string::npos, s.cut_short) << o.err;
        EXPECT_EQ(o.err.find("'quorvane mail 1000' sends it again") != std::string::npos, s.cut_short) << o.err;
        // PO 1002 goes; PO 1000 is not sent a second time by the run.
        EXPECT_EQ(server.messages().size(), s.arrived + 1) << o.err;
        EXPECT_EQ(recorded(),
                  (s.cut_short ? std::vector<std::string>{"1002"} : std::vector<std::string>{"1000", "1002"}));
        if (s.cut_short) {
            o = mail(s.resend ? "1000" : "1000 --record-only");
            EXPECT_EQ(o.status, 0) << o.err;
            EXPECT_EQ(server.messages().size(), s.arrived + (s.resend ? 2 : 1));
            EXPECT_EQ(recorded(), (std::vector<std::string>{"1002", "1000"}));
        }
        EXPECT_EQ(recorded("data/mail-handoff.tsv"), std::vector<std::string>{});
        o = mail("new");
        EXPECT_EQ(o.err.find("cut short"), std::string::npos) << o.err;
        server.stop();
        fs::remove_all(scratch / "inbox");
        fs::remove(path("data/mailed.tsv"));
    }
}

// The command killed outright once the server has the message, before it could record it.
TEST_F(mail_to_smtp, a_kill_after_the_hand_off_is_named_on_the_next_run) {
    serve();
    const std::string msmtp = "msmtp -C " + (scratch / "msmtprc").string();
    sendmail = "--sendmail \"/bin/sh -c '" + msmtp + " \\\"\\$@\\\" && kill -KILL \\$PPID' sh\"";
    command_outcome o = mail("new");
    EXPECT_NE(o.status, 0);
    EXPECT_EQ(server.messages().size(), 1u) << o.err;
    EXPECT_EQ(recorded(), std::vector<std::string>{});
    EXPECT_EQ(recorded("data/mail-handoff.tsv"), std::vector<std::string>{"1000"});
    sendmail = "--sendmail '" + msmtp + "'";
    o = mail("new");
    EXPECT_NE(o.err.find("PO 1000: a hand-off begun"), std::string::npos) << o.err;
    EXPECT_EQ(server.messages().size(), 2u);  // PO 1002 only
    EXPECT_EQ(recorded(), std::vector<std::string>{"1002"});
}

TEST_F(mail_to_smtp, a_record_that_cannot_be_read_whole_stops_the_run) {
    serve();
    write_file("data/mailed.tsv", "po\twhen\tmessage_id\tto\n1000\t2026-01-02T03:04:05Z\n");
    command_outcome o = mail("new");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("data/mailed.tsv:2: 2 columns, not 4"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("mend them first"), std::string::npos) << o.err;
    EXPECT_EQ(server.messages().size(), 0u);
}

// The printer target `mail` from the screens: "print all new" sends each PO to its vendor,
// once, and a vendor without an address makes the run "NOT Printed" with the others sent.
TEST_F(mail_to_smtp, the_mail_printer_target_sends_each_new_po_once) {
    serve();
    int16_t port = 1;
    write_file("data/printer.cfg", std::string(reinterpret_cast<const char*>(&port), 2));
    restart();
    app_settings.lpt[1] = "mail";
    setenv("QUORVANE_MAIL_FROM", "buyer@northwind.example", 1);
    setenv("QUORVANE_SENDMAIL", ("msmtp -C " + (scratch / "msmtprc").string()).c_str(), 1);
    auto print_all_new = [](const char* shown, const char* outcome) {
        type("1");
        at_key([=] {
            if (*shown) {
                EXPECT_EQ(row_text(1), shown) << screen_dump();
            }
            EXPECT_NE(row_text(15).find(outcome), std::string::npos) << screen_dump();
        });
        ASSERT_TRUE(run_screen([] { print_po(); }, " "));
    };
    print_all_new("Error Closing  -->  LPT1", "The Purchase Orders Were NOT Printed");
    EXPECT_EQ(server.messages().size(), 2u);
    EXPECT_EQ(recorded(), (std::vector<std::string>{"1000", "1002"}));
    EXPECT_EQ(file_bytes("newpurch.idx"), floats({1000, 1001, 1002}));

    write_file("data/contacts.tsv", file_bytes("data/contacts.tsv") + "BOLT WORKS\t\tsales@bolt.example\n");
    print_all_new("", "The Purchase Orders Have Been Printed");
    ASSERT_EQ(server.messages().size(), 3u);
    nlohmann::json m = parsed(server.messages()[2], scratch / "p3");
    EXPECT_EQ(m["subject"], "Purchase order 1001");
    EXPECT_EQ(m["to"], nlohmann::json({"sales@bolt.example"}));
    EXPECT_EQ(recorded(), (std::vector<std::string>{"1000", "1002", "1001"}));
    EXPECT_EQ(file_bytes("newpurch.idx"), "");
    unsetenv("QUORVANE_MAIL_FROM");
    unsetenv("QUORVANE_SENDMAIL");
    app_settings.lpt[1].clear();
}

}  // namespace
}  // namespace qv
