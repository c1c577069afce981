#pragma once
// What the mail and contacts tests share: a root with two vendors (one with a contact of two
// addresses, one with none) and their POs on the new list, a real SMTP server (aiosmtpd,
// started on 127.0.0.1 and stopped however the test ends) and msmtp pointed at it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tests/command_run.h"
#include "tests/po_fixture.h"

namespace qv::test {

inline const char* system_python = "/usr/bin/python3";

// True when the Debian python has aiosmtpd and msmtp is installed (.ci/run makes sure).
inline bool mail_parts_here() {
    return std::system("/usr/bin/python3 -c 'import aiosmtpd' 2>/dev/null && command -v msmtp >/dev/null") == 0;
}

class smtp_server {
  public:
    ~smtp_server() { stop(); }
    // Starts the server saving into `inbox`; false (with `why`) when it did not come up.
    bool start(const std::filesystem::path& inbox, bool refuse, std::string& why) {
        std::filesystem::create_directories(inbox);
        inbox_ = inbox;
        const std::string port_file = (inbox.parent_path() / "smtp.port").string();
        std::filesystem::remove(port_file);
        const std::string script = std::string(QV_SOURCE_DIR) + "/tests/smtp_sink.py";
        pid_ = fork();
        if (pid_ == 0) {
            execl(system_python, system_python, script.c_str(), inbox.c_str(), port_file.c_str(),
                  refuse ? "refuse" : "accept", static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 200; ++i) {
            if (std::filesystem::exists(port_file)) {
                port = std::stoi(slurp(port_file));
                return true;
            }
            int status;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                why = "the SMTP server ended at start";
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        why = "the SMTP server did not listen within 10 s";
        return false;
    }
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // The messages taken so far, in order.
    std::vector<std::filesystem::path> messages() const {
        std::vector<std::filesystem::path> out;
        for (int n = 1; std::filesystem::exists(inbox_ / (std::to_string(n) + ".eml")); ++n)
            out.push_back(inbox_ / (std::to_string(n) + ".eml"));
        return out;
    }
    int port = 0;

  private:
    pid_t pid_ = -1;
    std::filesystem::path inbox_;
};

// Vendors ACME SUPPLY and BOLT WORKS; POs 1000 and 1002 to ACME, 1001 to BOLT on the new
// list, 999 to ACME printed; the company's name in company.txt.
class mail_root : public command_root {
  protected:
    void SetUp() override {
        command_root::SetUp();
        write_file("data/vendor.dat", bytes_of(named_vendor("ACME SUPPLY")) + bytes_of(named_vendor("BOLT WORKS")));
        store_po(999, "ACME SUPPLY");
        store_po(1000, "ACME SUPPLY");
        store_po(1001, "BOLT WORKS");
        store_po(1002, "ACME SUPPLY");
        write_file("newpurch.idx", floats({1000, 1001, 1002}));
        write_file("porders.idx", floats({999}));
        write_file("company.txt", "NORTHWIND TRADING\n1 HARBOUR WAY\nPORTLAND, OR 97201\n");
    }
    void store_po(int number, const char* vendor) {
        const std::string name = "purch/" + std::to_string(number) + ".PUR";
        write_file(
            name.c_str(),
            po_file_bytes(posting_of(static_cast<float>(number)), named_vendor(vendor), ship_to_of(),
                          {line_of("A100", "WIDGET", 3, 2.50f), line_of("B200", "GASKET SET", number % 7, 1.25f)}));
    }
    // The mailed POs as the record lists them.
    std::vector<std::string> recorded(const char* relative = "data/mailed.tsv") {
        std::vector<std::string> numbers;
        std::string text = file_bytes(relative);
        for (size_t at = text.find('\n'); at != std::string::npos && at + 1 < text.size(); at = text.find('\n', at + 1))
            numbers.push_back(text.substr(at + 1, text.find('\t', at + 1) - at - 1));
        return numbers;
    }
    // Python's reading of a received message; its attachments are written to `out`.
    nlohmann::json parsed(const std::filesystem::path& message, const std::filesystem::path& out) {
        std::filesystem::create_directories(out);
        return nlohmann::json::parse(shell_output(std::string(system_python) + " '" + QV_SOURCE_DIR +
                                                  "/tests/mail_parse.py' '" + message.string() + "' '" + out.string() +
                                                  "'"));
    }
};

}  // namespace qv::test
