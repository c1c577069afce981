#include "devices/pdf_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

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

}  // namespace

bool write_pdf_to(int fd, const pdf_render_fn& render, std::string& error) {
    // Buffered here: cairo hands over many small pieces.
    std::string buffer;
    int failed = 0;
    auto flush = [&] {
        if (failed == 0 && (fault::write_fails() || !write_all(fd, buffer.data(), buffer.size()))) failed = errno ? errno : EIO;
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

bool pdf_file::open(const std::string& path, std::string& error) {
    path_ = path;
    std::string dir = path;
    if (is_dir(path)) {
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    } else {
        size_t slash = path.rfind('/');
        dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    }
    temp_ = (dir == "/" ? "" : dir) + "/.quorvane-pdf-XXXXXX";
    fd_ = mkostemp(temp_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        error = "cannot write in " + dir + ": " + std::strerror(errno);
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
