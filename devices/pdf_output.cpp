#include "devices/pdf_output.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <iterator>

#include "store/fault.h"
#include "store/record_io.h"

namespace qv {

namespace {

std::string stamp_now() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

bool is_dir(const std::string& path) { return !path.empty() && path.back() == '/'; }

// The temporary file of the PDF being written, removed when a signal ends the process before
// it has its name; then the signal's own action (the program's way out, or the default) runs.
constexpr int ending_signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
char pending_temp[4096];
volatile sig_atomic_t pending = 0;
struct sigaction saved_actions[std::size(ending_signals)];
bool replaced[std::size(ending_signals)];

void remove_pending(int sig) {
    if (pending) unlink(pending_temp);
    pending = 0;
    for (size_t i = 0; i < std::size(ending_signals); ++i)
        if (ending_signals[i] == sig) sigaction(sig, &saved_actions[i], nullptr);
    raise(sig);  // delivered, with the action put back, once this handler returns
}

// True when the temporary file is watched (one at a time); signals ignored stay ignored.
bool watch_temp(const std::string& temp) {
    if (pending || temp.size() >= sizeof pending_temp) return false;
    std::memcpy(pending_temp, temp.c_str(), temp.size() + 1);
    struct sigaction act {};
    act.sa_handler = remove_pending;
    sigemptyset(&act.sa_mask);
    for (int sig : ending_signals) sigaddset(&act.sa_mask, sig);
    pending = 1;
    for (size_t i = 0; i < std::size(ending_signals); ++i) {
        sigaction(ending_signals[i], nullptr, &saved_actions[i]);
        replaced[i] = saved_actions[i].sa_handler != SIG_IGN;
        if (replaced[i]) sigaction(ending_signals[i], &act, nullptr);
    }
    return true;
}

void unwatch_temp() {
    for (size_t i = 0; i < std::size(ending_signals); ++i)
        if (replaced[i]) sigaction(ending_signals[i], &saved_actions[i], nullptr);
    pending = 0;
}

// The mode open(..., 0666) would give under the user's umask: a temporary file is made 0600,
// and a PDF is for colleagues to open.
mode_t shared_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

bool write_pdf_to(int fd, const pdf_render_fn& render, std::string& error) {
    // Buffered here: cairo hands over many small pieces.
    std::string buffer;
    int failed = 0;
    auto flush = [&] {
        if (failed == 0 && (fault::write_fails() || !write_all(fd, buffer.data(), buffer.size())))
            failed = errno ? errno : EIO;
        buffer.clear();
        return failed == 0;
    };
    pdf_sink sink = [&](const char* data, size_t size) {
        buffer.append(data, size);
        return buffer.size() < (1 << 16) || flush();
    };
    bool ok = render(sink, error);
    if (!flush()) {
        error = std::string("the PDF could not be written: ") + std::strerror(failed);
        return false;
    }
    return ok;
}

pdf_file::~pdf_file() { abandon(); }

bool pdf_file::open(const std::string& path, std::string& error, bool remove_on_signal) {
    path_ = path;
    std::string dir = path;
    if (is_dir(path)) {
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    } else {
        size_t slash = path.rfind('/');
        dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    }
    temp_ = (dir == "/" ? "" : dir) + "/.quorvane-pdf-XXXXXX";
    // No signal between the file's creation and its watch.
    sigset_t ending, before;
    sigemptyset(&ending);
    for (int sig : ending_signals) sigaddset(&ending, sig);
    pthread_sigmask(SIG_BLOCK, &ending, &before);
    fd_ = mkostemp(temp_.data(), O_CLOEXEC);
    if (fd_ >= 0 && fchmod(fd_, shared_file_mode()) != 0) {
        const int failed = errno;
        ::close(fd_);
        fd_ = -1;
        ::unlink(temp_.c_str());
        errno = failed;
    }
    const int made_errno = errno;
    if (fd_ >= 0 && remove_on_signal) watching_ = watch_temp(temp_);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (fd_ < 0) {
        error = "cannot write in " + dir + ": " + std::strerror(made_errno);
        temp_.clear();
        return false;
    }
    return true;
}

bool pdf_file::finish(const pdf_render_fn& render, std::string& error, std::string* made) {
    return write(render, error) && name(error, made);
}

bool pdf_file::write(const pdf_render_fn& render, std::string& error) {
    bool ok = write_pdf_to(fd_, render, error);
    if (ok && (fault::fails(fault::op::sync) || fsync(fd_) != 0)) {
        error = std::string("the PDF could not be written: ") + std::strerror(errno);
        ok = false;
    }
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && ok) {
        error = std::string("the PDF could not be written: ") + std::strerror(errno);
        ok = false;
    }
    if (!ok) abandon();
    if (ok) fault::reached("pdf.written");
    return ok;
}

bool pdf_file::name(std::string& error, std::string* made) {
    bool ok = name_it(error, made);
    abandon();
    if (ok) fault::reached("pdf.named");
    return ok;
}

void pdf_file::abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    if (watching_) unwatch_temp();
    watching_ = false;
}

bool pdf_file::name_it(std::string& error, std::string* made) {
    if (!is_dir(path_)) {
        if (!rename_file(temp_.c_str(), path_.c_str())) {
            error = "cannot write " + path_ + ": " + std::strerror(errno);
            return false;
        }
        temp_.clear();
        if (made) *made = path_;
        // The job counts as done only once its name is on disk too.
        if (!sync_directory(path_.c_str())) {
            error = "cannot write " + path_ + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }
    const std::string stem = temp_.substr(0, temp_.rfind('/') + 1) + stamp_now();
    for (int n = 1; n < 1000; ++n) {
        std::string name = stem + (n == 1 ? "" : "-" + std::to_string(n)) + ".pdf";
        // A hard link fails on an existing name: a file of the same second is never replaced.
        if (::link(temp_.c_str(), name.c_str()) == 0) {
            if (made) *made = name;
            return sync_directory(name.c_str());
        }
        if (errno != EEXIST) {
            error = "cannot write " + name + ": " + std::strerror(errno);
            return false;
        }
    }
    error = "no free file name in " + path_;
    return false;
}

bool write_pdf_file(const std::string& path, const pdf_render_fn& render, std::string& error) {
    pdf_file file;
    return file.open(path, error) && file.finish(render, error);
}

}  // namespace qv
