#include "devices/printer_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "devices/pdf_output.h"
#include "devices/spawn.h"
#include "store/paths.h"
#include "store/record_io.h"
#include "store/settings.h"


namespace qv {

namespace {

// A PDF target's job, held until the printer is closed and then rendered: the bytes written
// (a report, set in the form layout) or the POs handed over whole (the document layout).
struct pdf_job {
    pdf_file file;        // "pdf:PATH"
    std::string command;  // "pdf|command args", started when the job is complete
    std::string printed;
    std::vector<po_document> pos;
};

struct device {
    int fd;
    pid_t child;  // the command behind a "|command" target; -1 for a file or device
    std::string wire;
    pdf_job* pdf = nullptr;
};

// The open PDF targets, found by their stream.
std::vector<std::pair<FILE*, device*>> pdf_devices;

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

// The bytes the text device converts and writes at a time: its line-end buffer holds twice
// as many (and room for the last 16-byte store), allocated once per printer.
constexpr size_t wire_chunk = 1 << 16;

// Copies `size` bytes to `out` with each '\n' made "\r\n"; returns the end of the copy.
char* with_crlf(const char* p, size_t size, char* out) {
    const char* end = p + size;
#ifdef __SSE2__
    // Sixteen bytes at a time: stored whole, then the part from the first line feed on is
    // written again.
    const __m128i feed = _mm_set1_epi8('\n');
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
        const unsigned feeds = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, feed)));
        if (feeds == 0) {
            p += 16;
            out += 16;
            continue;
        }
        const unsigned at = static_cast<unsigned>(__builtin_ctz(feeds));
        out += at;
        *out++ = '\r';
        *out++ = '\n';
        p += at + 1;
    }
#endif
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        const char* stop = nl ? nl : end;
        std::memcpy(out, p, static_cast<size_t>(stop - p));
        out += stop - p;
        if (!nl) break;
        *out++ = '\r';
        *out++ = '\n';
        p = nl + 1;
    }
    return out;
}

// The text device: every line end leaves as carriage return, line feed.
ssize_t device_write(void* cookie, const char* data, size_t size) {
    device* d = static_cast<device*>(cookie);
    if (d->pdf) {
        d->pdf->printed.append(data, size);
        return static_cast<ssize_t>(size);
    }
    if (d->wire.size() < 2 * wire_chunk + 16) d->wire.resize(2 * wire_chunk + 16);
    for (size_t done = 0; done < size;) {
        const size_t take = std::min(size - done, wire_chunk);
        const char* out = with_crlf(data + done, take, d->wire.data());
        if (!write_all(d->fd, d->wire.data(), static_cast<size_t>(out - d->wire.data()))) return -1;
        done += take;
    }
    return static_cast<ssize_t>(size);
}

// Waits until the command has taken every byte from the pipe; false when it closed its
// input (or ended) with bytes still unread, which would otherwise pass for printed.
bool drained(int fd) {
    for (;;) {
        int unread = 0;
        if (ioctl(fd, FIONREAD, &unread) != 0 || unread == 0) return true;
        pollfd p = {fd, 0, 0};
        if (poll(&p, 1, 20) > 0 && (p.revents & POLLERR)) return false;
    }
}

bool finish_pdf_job(pdf_job& job);

int device_close(void* cookie) {
    device* d = static_cast<device*>(cookie);
    if (d->pdf) {
        std::erase_if(pdf_devices, [d](const auto& entry) { return entry.second == d; });
        bool ok = finish_pdf_job(*d->pdf);
        delete d->pdf;
        delete d;
        release_sigpipe();
        return ok ? 0 : -1;
    }
    // A spool file holds the job on disk before the job counts as printed.
    bool ok = d->child > 0 ? drained(d->fd) : fsync(d->fd) == 0 || errno == EINVAL || errno == EROFS;
    ok = ::close(d->fd) == 0 && ok;
    if (d->child > 0) ok = wait_program(d->child) == 0 && ok;
    delete d;
    release_sigpipe();
    return ok ? 0 : -1;
}

std::vector<std::string> words_of(const std::string& command) {
    std::vector<std::string> words;
    std::istringstream in(command);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Starts the command with its standard input on a pipe; its output goes to /dev/null, so
// nothing it says lands on the screen. Returns the pipe's writing end, or -1.
int start_command(const std::string& command, pid_t* child) {
    std::vector<std::string> words = words_of(command);
    if (words.empty()) return -1;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return -1;
    spawn_request request{words, nullptr, "", ends[0], true};
    *child = spawn_program(request);
    const int rc = *child > 0 ? 0 : -1;
    ::close(ends[0]);
    if (rc != 0) {
        ::close(ends[1]);
        return -1;
    }
    return ends[1];
}

// Renders the job and sends it where its target says; a job that printed nothing is no file
// and an empty input for the command.
bool finish_pdf_job(pdf_job& job) {
    const paper_size paper = chosen_paper();
    std::vector<std::string> company = job.pos.empty() ? std::vector<std::string>{} : company_lines();
    pdf_render_fn render = [&](const pdf_sink& sink, std::string& error) {
        if (!job.pos.empty()) return render_document_pdf(job.pos, company, paper, sink, error);
        return render_form_pdf(job.printed, paper, sink, error);
    };
    // Nothing printed: no file, and no job for the command (lp refuses an empty one).
    if (job.pos.empty() && job.printed.empty()) return true;
    std::string error;
    if (job.command.empty()) return job.file.finish(render, error);
    pid_t child = -1;
    int fd = start_command(job.command, &child);
    if (fd < 0) return false;
    bool ok = write_pdf_to(fd, render, error) && drained(fd);
    ok = ::close(fd) == 0 && ok;
    return wait_program(child) == 0 && ok;
}

// Whether the first word of `command` names a program that can be run, as posix_spawnp
// would find it on PATH.
bool runnable(const std::string& command) {
    std::vector<std::string> words = words_of(command);
    if (words.empty()) return false;
    const std::string& name = words[0];
    if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path && *path ? path : "/bin:/usr/bin");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (::access(((dir.empty() ? "." : dir) + "/" + name).c_str(), X_OK) == 0) return true;
    return false;
}

std::string target_of(int port) {
    const std::string& chosen = app_settings.lpt[port];
    if (!chosen.empty()) return chosen;
    return data_path(lpt_files[port == 1 ? 1 : 2]);
}

// A stream that holds the job for the PDF renderer.
FILE* open_pdf_target(const std::string& target) {
    pdf_job* job = new pdf_job;
    std::string error;
    if (target[3] == '|') job->command = target.substr(4);
    bool opened = target[3] == '|' ? runnable(job->command) : job->file.open(target.substr(4), error);
    device* d = new device{-1, -1, {}, job};
    cookie_io_functions_t io = {nullptr, device_write, nullptr, device_close};
    FILE* f = opened ? fopencookie(d, "w", io) : nullptr;
    if (!f) {
        delete job;
        delete d;
        release_sigpipe();
        return nullptr;
    }
    pdf_devices.emplace_back(f, d);
    return f;
}

}  // namespace

void print_po_on(FILE* printer, const po_document& po) {
    for (const auto& [stream, d] : pdf_devices)
        if (stream == printer && chosen_layout() == pdf_layout::document) {
            d->pdf->pos.push_back(po);
            return;
        }
    std::string_view form = po_form_bytes(po);
    fwrite_unlocked(form.data(), 1, form.size(), printer);
}

FILE* open_printer(int port) {
    if (port != 1 && port != 2) return nullptr;
    std::string target = target_of(port);
    pid_t child = -1;
    int fd;
    hold_sigpipe();
    if (target.compare(0, 4, "pdf:") == 0 || target.compare(0, 4, "pdf|") == 0)
        return open_pdf_target(target);
    if (target[0] == '|')
        fd = start_command(target.substr(1), &child);
    else
        fd = ::open(target.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        release_sigpipe();
        return nullptr;
    }
    device* d = new device{fd, child, {}};
    cookie_io_functions_t io = {nullptr, device_write, nullptr, device_close};
    FILE* f = fopencookie(d, "w", io);
    if (!f) {
        device_close(d);
        return nullptr;
    }
    static_cast<void>(std::setvbuf(f, nullptr, _IOFBF, 1 << 16));
    return f;
}

bool close_printer(FILE* printer) {
    bool ok = !std::ferror(printer);
    return std::fclose(printer) == 0 && ok;
}

}  // namespace qv
