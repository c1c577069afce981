/*
 * Supplies an import's bytes in blocks, from memory or from a descriptor whose contents can be
 * read again from any offset. Opening a named file checks its type and size; standard input that
 * is not a regular file is first drained into an unnamed temporary. Both descriptor readers then
 * go through one pread helper, each with its own offset, so they can share a descriptor. An open
 * must succeed before a read, and the destructor closes the descriptor.
 */
#include "commands/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "commands/stop_signals.h"

namespace qv::cmd {

namespace {

std::string too_large() { return std::string("is larger than ") + input_limit_text + ", the most an import reads"; }

// A temporary file that no name refers to, in $TMPDIR or /tmp.
int unnamed_temporary() {
    const char* dir = std::getenv("TMPDIR");
    if (!dir || !*dir) dir = "/tmp";
    int fd = ::open(dir, O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
    // These three errors can mean that O_TMPFILE is not supported here, so a named file is tried;
    // any other error goes back to the caller.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != ENOENT)) return fd;
    std::string name = std::string(dir) + "/quorvane-input-XXXXXX";
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) unlink(name.c_str());
    return fd;
}

// Up to `size` bytes of the file at `at`, which moves past them: the count, 0 at the end or
// once a stopping signal is caught, -1 on an error or past the input limit (`error` says why).
long read_on(int fd, char* into, size_t size, off_t& at, std::string& error) {
    for (;;) {
        if (stop_signals::caught()) return 0;
        const ssize_t n = ::pread(fd, into, size, at);
        // Going round again tests for a stopping signal before the read is retried.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::strerror(errno);
            return -1;
        }
        at += n;
        // Tested on every read, since a file can grow after its size was checked at opening.
        if (at > input_limit) {
            error = too_large();
            return -1;
        }
        return static_cast<long>(n);
    }
}

}  // namespace

long memory_source::read(char* into, size_t size) {
    const size_t n = std::min(size, bytes_.size());
    std::memcpy(into, bytes_.data(), n);
    bytes_.remove_prefix(n);
    return static_cast<long>(n);
}

input_file::~input_file() {
    if (fd_ >= 0) ::close(fd_);
}

bool input_file::open(const std::string& name, std::string& why, bool text) {
    why.clear();
    if (name == "-") return copy_standard_input(why, text);
    // O_NONBLOCK keeps the open of a FIFO with no writer from waiting, so the type check below is
    // reached.
    fd_ = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) {
        why = std::strerror(errno);
        return false;
    }
    struct stat st;
    if (fstat(fd_, &st) != 0) {
        why = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        why = "is not a regular file (a FIFO or a device is read only as standard input, '-')";
        return false;
    }
    if (st.st_size > input_limit) {
        why = too_large();
        return false;
    }
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    return true;
}

bool input_file::copy_standard_input(std::string& why, bool text) {
    struct stat st;
    if (fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode)) {
        if (st.st_size > input_limit) {
            why = too_large();
            return false;
        }
        // A duplicate, so that the destructor closes this one and leaves standard input open.
        fd_ = dup(STDIN_FILENO);
        if (fd_ < 0) why = std::strerror(errno);
        return fd_ >= 0;
    }
    fd_ = unnamed_temporary();
    if (fd_ < 0) {
        why = std::string("cannot make a temporary copy: ") + std::strerror(errno);
        return false;
    }
    std::vector<char> block(1 << 20);
    off_t total = 0;
    for (;;) {
        if (stop_signals::caught()) return false;
        const ssize_t n = ::read(STDIN_FILENO, block.data(), block.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::strerror(errno);
            return false;
        }
        if (n == 0) break;
        total += n;
        // Tested before the write: 1024 full blocks of 1 MiB make exactly the limit and pass, and
        // one byte more is refused.
        if (total > input_limit) {
            why = too_large();
            return false;
        }
        if (text && std::memchr(block.data(), '\0', static_cast<size_t>(n))) {
            why = "holds a NUL byte: not a text file";
            return false;
        }
        for (ssize_t done = 0; done < n;) {
            // A write may take only part: with n 1000 and 600 written, the next starts at 600 for
            // 400 bytes.
            const ssize_t w = ::write(fd_, block.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                why = std::string("cannot make a temporary copy: ") + std::strerror(errno);
                return false;
            }
            done += w;
        }
    }
    // The writes left the position at the end; read() ignores it, but users of fd() start from it.
    if (lseek(fd_, 0, SEEK_SET) != 0) {
        why = std::strerror(errno);
        return false;
    }
    return true;
}

long input_file::read(char* into, size_t size) { return read_on(fd_, into, size, done_, error_); }

// The limit counts from the file's start, not from the offset given.
long input_at::read(char* into, size_t size) { return read_on(fd_, into, size, at_, error_); }

}  // namespace qv::cmd
