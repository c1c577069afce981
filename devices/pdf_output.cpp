#include "devices/pdf_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace qv {

namespace {

std::string dir_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Renders into a new temporary file in `dir`; its path, or empty with `error` set.
std::string render_beside(const std::string& dir, const pdf_render_fn& render, std::string& error) {
    std::string temp = dir + "/.quorvane-pdf-XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = "cannot write in " + dir + ": " + std::strerror(errno);
        return "";
    }
    // Buffered here: cairo hands over many small pieces.
    std::string buffer;
    int write_errno = 0;
    auto flush = [&] {
        if (write_errno == 0 && !write_all(fd, buffer.data(), buffer.size())) write_errno = errno ? errno : EIO;
        buffer.clear();
        return write_errno == 0;
    };
    pdf_sink sink = [&](const char* data, size_t size) {
        buffer.append(data, size);
        return buffer.size() < (1 << 16) || flush();
    };
    bool ok = render(sink, error) && flush();
    if (ok && fsync(fd) != 0) write_errno = errno;
    if (::close(fd) != 0 && write_errno == 0) write_errno = errno;
    if (ok && write_errno != 0) {
        ok = false;
        error = "cannot write in " + dir + ": " + std::strerror(write_errno);
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return "";
    }
    return temp;
}

std::string stamp_now() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

}  // namespace

bool write_pdf_file(const std::string& path, const pdf_render_fn& render, std::string& error) {
    std::string temp = render_beside(dir_of(path), render, error);
    if (temp.empty()) return false;
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool write_pdf_in_dir(const std::string& dir, const pdf_render_fn& render, std::string& error, std::string* made) {
    std::string base = dir;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    std::string temp = render_beside(base, render, error);
    if (temp.empty()) return false;
    const std::string stem = (base == "/" ? "" : base) + "/" + stamp_now();
    for (int n = 1; n < 1000; ++n) {
        std::string name = stem + (n == 1 ? "" : "-" + std::to_string(n)) + ".pdf";
        // A hard link fails on an existing name: a file of the same second is never replaced.
        if (::link(temp.c_str(), name.c_str()) == 0) {
            ::unlink(temp.c_str());
            if (made) *made = name;
            return true;
        }
        if (errno != EEXIST) {
            error = "cannot write " + name + ": " + std::strerror(errno);
            break;
        }
    }
    if (error.empty()) error = "no free file name in " + base;
    ::unlink(temp.c_str());
    return false;
}

}  // namespace qv
