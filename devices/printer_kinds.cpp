#include "devices/printer_kinds.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "devices/command_words.h"
#include "devices/mail_po.h"
#include "devices/pdf_render.h"
#include "devices/spawn.h"
#include "store/record_io.h"

namespace qv {

namespace {

// The bytes the text device converts and writes at a time: its line-end buffer holds twice
// as many (and room for the last 16-byte store), allocated once per job.
constexpr size_t wire_chunk = 1 << 16;
// What a spool file's writing thread is handed at a time.
constexpr size_t spool_block_size = size_t{1} << 19;
// What is kept of a failed command's words for the log.
constexpr long said_kept = 4096;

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

// The text device: every line end leaves as carriage return, line feed, to the job's
// descriptor, or onto its held bytes.
bool write_text(printer_job& job, const char* data, size_t size) {
    if (job.beside) {
        for (size_t done = 0; done < size;) {
            const size_t take = std::min(size - done, wire_chunk);
            job.block.used = static_cast<size_t>(with_crlf(data + done, take, job.block.room(2 * take + 16)) -
                                                 job.block.bytes.get());
            done += take;
            if (job.block.used >= spool_block_size && !job.beside->hand_over(job.block)) {
                job.error = std::strerror(job.block_error);
                return false;
            }
        }
        return true;
    }
    if (job.wire.size() < 2 * wire_chunk + 16) job.wire.resize(2 * wire_chunk + 16);
    for (size_t done = 0; done < size;) {
        const size_t take = std::min(size - done, wire_chunk);
        const char* out = with_crlf(data + done, take, job.wire.data());
        const size_t n = static_cast<size_t>(out - job.wire.data());
        if (job.held) {
            job.bytes.append(job.wire.data(), n);
        } else if (!write_all(job.fd, job.wire.data(), n)) {
            job.error = std::strerror(errno);
            return false;
        }
        done += take;
    }
    return true;
}

std::string home_path(const std::string& path) {
    if (path.compare(0, 2, "~/") != 0) return path;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + path.substr(1);
}

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

// Whether the command's program can be run, as posix_spawnp would find it on PATH.
bool runnable(const std::string& name) {
    if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path && *path ? path : "/bin:/usr/bin");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (::access(((dir.empty() ? "." : dir) + "/" + name).c_str(), X_OK) == 0) return true;
    return false;
}

// The command's words, checked before the job starts.
bool command_of(printer_job& job, std::string& error) {
    if (!command_words(job.rest, job.words, error)) return false;
    if (!runnable(job.words[0])) {
        error = "cannot start " + job.words[0] + ": no such program";
        return false;
    }
    return true;
}

// Starts the command with its standard input on a pipe and what it says kept aside, so
// nothing it writes lands on the screen.
bool start_command(printer_job& job, std::string& error) {
    job.said = std::tmpfile();
    int ends[2];
    if (!job.said || pipe2(ends, O_CLOEXEC) != 0) {
        error = std::string("cannot start ") + job.words[0] + ": " + std::strerror(errno);
        if (job.said) std::fclose(job.said);
        job.said = nullptr;
        return false;
    }
    spawn_request request{job.words, nullptr, "", ends[0]};
    request.output = fileno(job.said);
    job.child = spawn_program(request);
    const int failed = errno;
    ::close(ends[0]);
    if (job.child <= 0) {
        ::close(ends[1]);
        std::fclose(job.said);
        job.said = nullptr;
        error = "cannot start " + job.words[0] + ": " + std::strerror(failed);
        return false;
    }
    job.fd = ends[1];
    return true;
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

// The last of what the command said, for the log.
std::string said_by(FILE* said) {
    std::string text;
    if (!said) return text;
    std::fseek(said, 0, SEEK_END);
    const long size = std::ftell(said);
    std::fseek(said, std::max(0L, size - said_kept), SEEK_SET);
    char buffer[said_kept];
    text.assign(buffer, std::fread(buffer, 1, sizeof buffer, said));
    return text;
}

// Closes the pipe and waits for the command: true when it took every byte and succeeded.
bool end_command(printer_job& job, bool fed, std::string& error) {
    const bool all_taken = drained(job.fd);
    const bool closed = ::close(job.fd) == 0;
    job.fd = -1;
    const int status = wait_program(job.child);
    job.child = -1;
    const bool ok = fed && all_taken && closed && status == 0;
    if (!ok) {
        std::string why = status > 128  ? "was ended by signal " + std::to_string(status - 128)
                          : status != 0 ? "ended with status " + std::to_string(status)
                          : !fed        ? "did not take the whole job: " + job.error
                                        : "closed its input with bytes unread";
        std::string said = said_by(job.said);
        if (!said.empty() && said.back() != '\n') said += '\n';
        error = said + "== " + joined(job.words) + " " + why;
    }
    if (job.said) std::fclose(job.said);
    job.said = nullptr;
    return ok;
}

// ---- a file or device, appended to -------------------------------------------------------

bool file_open(printer_job& job, std::string& error) {
    const std::string path = home_path(job.rest);
    job.fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (job.fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    // A spool file is written beside the printing; a device as each part comes.
    struct stat st;
    if (fstat(job.fd, &st) == 0 && S_ISREG(st.st_mode)) {
        job.beside = std::make_unique<beside_writer<spool_block>>(
            [&job](spool_block& b) {
                if (write_all(job.fd, b.bytes.get(), b.used)) return true;
                job.block_error = errno;
                return false;
            },
            spool_block{});
    }
    return true;
}

bool file_close(printer_job& job, std::string& error) {
    if (job.beside) {
        const bool written = (job.block.used == 0 || job.beside->hand_over(job.block)) && job.beside->stop();
        if (!written && job.error.empty()) job.error = std::strerror(job.block_error);
        job.beside.reset();
    }
    // A spool file holds the job on disk before the job counts as printed.
    bool ok = fsync(job.fd) == 0 || errno == EINVAL || errno == EROFS;
    if (!ok) error = std::strerror(errno);
    if (::close(job.fd) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    job.fd = -1;
    if (!job.error.empty()) error = job.error;
    if (!ok || !job.error.empty()) error = "cannot write " + home_path(job.rest) + ": " + error;
    return ok && job.error.empty();
}

// ---- "|command args" ----------------------------------------------------------------------

bool is_spooler(const std::string& program) {
    const std::string name = program.substr(program.rfind('/') == std::string::npos ? 0 : program.rfind('/') + 1);
    return name == "lp" || name == "lpr";
}

bool command_open(printer_job& job, std::string& error) {
    if (!command_of(job, error)) return false;
    // The spooler's job is titled with the POs it holds, known only at the end.
    job.held = is_spooler(job.words[0]);
    return job.held || start_command(job, error);
}

bool command_close(printer_job& job, std::string& error) {
    if (job.held) {
        if (job.bytes.empty()) return true;  // nothing printed: no empty job for the spooler
        add_job_title(job.words, job_title(job.po_numbers));
        if (!start_command(job, error)) return false;
        const bool fed = write_all(job.fd, job.bytes.data(), job.bytes.size());
        if (!fed) job.error = std::strerror(errno);
        return end_command(job, fed, error);
    }
    return end_command(job, job.error.empty(), error);
}

// ---- "pdf:PATH" and "pdf|command args" ------------------------------------------------------

bool pdf_file_open(printer_job& job, std::string& error) { return job.pdf.open(home_path(job.rest), error); }

bool pdf_command_open(printer_job& job, std::string& error) { return command_of(job, error); }

bool hold_bytes(printer_job& job, const char* data, size_t size) {
    job.bytes.append(data, size);
    return true;
}

// The job rendered: the POs handed over in the document layout, else the printed stream.
pdf_render_fn renderer(const printer_job& job) {
    return [&job](const pdf_sink& sink, std::string& error) {
        const paper_size paper = chosen_paper();
        if (!job.pos.empty()) return render_document_pdf(job.pos, chosen_company(), paper, sink, error);
        return render_form_pdf(job.bytes, paper, sink, error);
    };
}

bool nothing_printed(const printer_job& job) { return job.pos.empty() && job.bytes.empty(); }

bool pdf_file_close(printer_job& job, std::string& error) {
    return nothing_printed(job) || job.pdf.finish(renderer(job), error);
}

bool pdf_command_close(printer_job& job, std::string& error) {
    // Nothing printed: no job for the command (lp refuses an empty one).
    if (nothing_printed(job)) return true;
    // Made whole first: a PDF that cannot be made starts no job at all.
    std::string pdf;
    if (!renderer(job)([&pdf](const char* data, size_t size) { return pdf.append(data, size), true; }, error))
        return false;
    add_job_title(job.words, job_title(job.po_numbers));
    if (!start_command(job, error)) return false;
    const bool fed = write_all(job.fd, pdf.data(), pdf.size());
    if (!fed) job.error = std::strerror(errno);
    return end_command(job, fed, error);
}

// ---- "mail": each PO sent to its vendor ------------------------------------------------------

bool mail_open(printer_job&, std::string& error) { return mail_target_ready(error); }

bool mail_close(printer_job& job, std::string& error) {
    if (nothing_printed(job)) return true;
    // Mail takes POs only: a report sent there is not printed.
    if (!job.bytes.empty()) {
        error = "the mail target takes purchase orders only";
        return false;
    }
    return mail_pos_once(job.pos, error);
}

}  // namespace

// The first whose prefix starts the target is its kind.
const printer_kind printer_kinds[] = {
    {"pdf:", true, pdf_file_open, hold_bytes, pdf_file_close},
    {"pdf|", true, pdf_command_open, hold_bytes, pdf_command_close},
    {"mail", true, mail_open, hold_bytes, mail_close, true, true},
    {"|", false, command_open, write_text, command_close},
    {"", false, file_open, write_text, file_close},
};

char* spool_block::room(size_t n) {
    if (size - used < n) {
        // Room for a whole block and the last part that fills it, made once.
        const size_t larger = std::max({used + n, 2 * size, spool_block_size + 2 * wire_chunk + 16});
        auto more = std::make_unique_for_overwrite<char[]>(larger);
        if (used) std::memcpy(more.get(), bytes.get(), used);
        bytes = std::move(more);
        size = larger;
    }
    return bytes.get() + used;
}

const printer_kind& kind_of_target(const std::string& target) {
    for (const printer_kind& k : printer_kinds)
        if (k.whole_target ? target == k.prefix : target.compare(0, std::strlen(k.prefix), k.prefix) == 0) return k;
    return printer_kinds[std::size(printer_kinds) - 1];
}

}  // namespace qv
