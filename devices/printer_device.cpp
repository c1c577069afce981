#include "devices/printer_device.h"

#include <csignal>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "devices/pdf_render.h"
#include "devices/printer_kinds.h"
#include "shell/console/console.h"
#include "store/paths.h"
#include "store/settings.h"

namespace qv {

namespace {

constexpr const char* printer_log_name = "printer.log";

// The open jobs, found by their stream.
std::vector<std::pair<FILE*, printer_job*>> open_jobs;

// A command that stops reading must not end the program: while any printer is open,
// SIGPIPE is ignored and a write to the dead pipe fails with EPIPE instead.
int open_count = 0;
struct sigaction saved_pipe_action;

void hold_sigpipe() {
    if (open_count++ > 0) return;
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &saved_pipe_action);
}

void release_sigpipe() {
    if (--open_count == 0) sigaction(SIGPIPE, &saved_pipe_action, nullptr);
}

std::string port_name(int port) { return "LPT" + std::to_string(port); }

std::string target_of(int port) {
    const std::string& chosen = app_settings.lpt[port];
    if (!chosen.empty()) return chosen;
    return data_path(port == 1 ? "LPT1.PRN" : "LPT2.PRN");
}

// Keeps why the port did not print in printer.log beside the back-up log, and names the log
// (or, when it cannot be written, the reason) once the terminal is restored.
void report_failure(int port, const std::string& reason) {
    const std::string log = log_directory() + "/" + printer_log_name;
    char stamp[32] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    FILE* f = std::fopen(log.c_str(), "a");
    bool logged = f && std::fprintf(f, "%s %s %s\n%s\n", stamp, port_name(port).c_str(), target_of(port).c_str(),
                                    reason.c_str()) > 0;
    logged = f && std::fclose(f) == 0 && logged;
    const std::string head = "quorvane: " + port_name(port) + " did not print";
    if (logged)
        print_after_restore(head + "; see " + log, true);
    else
        print_after_restore(
            head + ": " + reason.substr(reason.rfind("== ") == std::string::npos ? 0 : reason.rfind("== ") + 3), true);
}

ssize_t job_write(void* cookie, const char* data, size_t size) {
    printer_job* job = static_cast<printer_job*>(cookie);
    return job->kind->write(*job, data, size) ? static_cast<ssize_t>(size) : -1;
}

int job_close(void* cookie) {
    printer_job* job = static_cast<printer_job*>(cookie);
    std::erase_if(open_jobs, [job](const auto& entry) { return entry.second == job; });
    std::string error;
    const bool ok = job->kind->close(*job, error);
    if (!ok) report_failure(job->port, error);
    // The first print of a run to a port's own spool file says where it went.
    else if (app_settings.lpt[job->port].empty())
        print_after_restore("quorvane: " + port_name(job->port) + " printed to " + target_of(job->port), false);
    delete job;
    release_sigpipe();
    return ok ? 0 : -1;
}

printer_job* job_of(FILE* printer) {
    for (const auto& [stream, job] : open_jobs)
        if (stream == printer) return job;
    return nullptr;
}

}  // namespace

void print_po_on(FILE* printer, const po_document& po) {
    printer_job* job = job_of(printer);
    if (job) {
        // For the job's title; a damaged number (not a whole 0 to 999999) is left out of it.
        const float number = po.posting.pnum;
        if (number >= 0 && number <= 999999) job->po_numbers.push_back(static_cast<long>(number));
        if (job->kind->takes_pos || (job->kind->makes_pdf && chosen_layout() == pdf_layout::document)) {
            job->pos.push_back(po);
            return;
        }
    }
    std::string_view form = po_form_bytes(po);
    fwrite_unlocked(form.data(), 1, form.size(), printer);
}

FILE* open_printer(int port) {
    if (port != 1 && port != 2) return nullptr;
    const std::string target = target_of(port);
    printer_job* job = new printer_job;
    job->kind = &kind_of_target(target);
    job->port = port;
    job->rest = target.substr(std::strlen(job->kind->prefix));
    hold_sigpipe();
    std::string error;
    if (!job->kind->open(*job, error)) {
        report_failure(port, error);
        delete job;
        release_sigpipe();
        return nullptr;
    }
    cookie_io_functions_t io = {nullptr, job_write, nullptr, job_close};
    FILE* f = fopencookie(job, "w", io);
    if (!f) {
        job_close(job);
        return nullptr;
    }
    static_cast<void>(std::setvbuf(f, nullptr, _IOFBF, 1 << 16));
    open_jobs.emplace_back(f, job);
    return f;
}

bool close_printer(FILE* printer) {
    bool ok = !std::ferror(printer);
    return std::fclose(printer) == 0 && ok;
}

}  // namespace qv
