#pragma once
// Where a rendered PDF goes: a file that appears only when complete, or a new file in a
// directory named by the date and time.
#include <functional>
#include <string>

#include "devices/pdf_render.h"

namespace qv {

// Renders the PDF into the sink it is given; false with `error` set on failure.
using pdf_render_fn = std::function<bool(const pdf_sink& sink, std::string& error)>;

// Renders into a temporary file beside `path` and renames it to `path` (replacing it) once
// complete; on any failure the temporary file is removed and `path` left as it was.
bool write_pdf_file(const std::string& path, const pdf_render_fn& render, std::string& error);

// The same in directory `dir` under a new name, YYYYMMDD-HHMMSS.pdf (-2, -3 ... when taken),
// never replacing a file. `made` receives the path.
bool write_pdf_in_dir(const std::string& dir, const pdf_render_fn& render, std::string& error,
                      std::string* made = nullptr);

}  // namespace qv
