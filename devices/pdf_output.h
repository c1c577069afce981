#pragma once
// Where a rendered PDF goes: a file that appears under its name only when complete, or a new
// file in a directory named by the date and time.
#include <functional>
#include <string>

#include "devices/pdf_render.h"

namespace qv {

// Renders the PDF into the sink it is given; false with `error` set on failure.
using pdf_render_fn = std::function<bool(const pdf_sink& sink, std::string& error)>;

// A PDF on its way to a file, written under a temporary name beside it first.
class pdf_file {
  public:
    pdf_file() = default;
    ~pdf_file();
    pdf_file(const pdf_file&) = delete;
    pdf_file& operator=(const pdf_file&) = delete;

    // Creates the temporary file for `path` (removed if a signal ends the process before it is
    // named); a `path` ending in '/' is a directory, where the file gets a new name,
    // YYYYMMDD-HHMMSS.pdf (-2, -3 ... when taken), never replacing one.
    // A caller that handles the ending signals itself (and may hold several files) passes
    // false: its own stop removes the temporaries.
    bool open(const std::string& path, std::string& error, bool remove_on_signal = true);
    // Renders into it and gives it its name (an existing file of that name is replaced);
    // on failure it is removed. `made` receives the path.
    bool finish(const pdf_render_fn& render, std::string& error, std::string* made = nullptr);
    // finish() in two halves, for a run that names its files only once all are written:
    // write() renders and syncs the temporary, name() gives it its name. Each removes the
    // temporary on failure.
    bool write(const pdf_render_fn& render, std::string& error);
    bool name(std::string& error, std::string* made = nullptr);
    // Removes the temporary (if any).
    void abandon();
    // The name the temporary has.
    const std::string& temp_path() const { return temp_; }

  private:
    bool name_it(std::string& error, std::string* made);

    std::string path_;
    std::string temp_;
    int fd_ = -1;
    bool watching_ = false;  // a signal removes the temporary file
};

// open() and finish() in one.
bool write_pdf_file(const std::string& path, const pdf_render_fn& render, std::string& error);

// Feeds `render`'s PDF to `fd` in blocks; false with `error` set when it could not be written.
bool write_pdf_to(int fd, const pdf_render_fn& render, std::string& error);

}  // namespace qv
