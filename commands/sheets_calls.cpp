// The program's side of the module quorvane-sheets: each call loads it on first use, and a
// module that cannot be loaded fails the call with the loader's words.
#include "commands/sheets_module.h"
#include "store/module.h"

namespace qv::cmd {

namespace {

const sheets_module* sheets(std::string& error) { return module_table<sheets_module>(sheets_module_name, error); }

// Stands for a workbook that cannot be written: it takes the rows and fails at the end.
class unwritable_sheet : public row_writer {
  public:
    explicit unwritable_sheet(std::string why) { why_ = std::move(why); }
    void row(const std::vector<std::string>&) override {}
    bool finish() override { return false; }
};

}  // namespace

bool read_workbook(int fd, const std::string& sheet, const sheet_row_sink& sink, std::string& why) {
    const sheets_module* m = sheets(why);
    return m && m->read_fd(fd, sheet, sink, why);
}

bool read_workbook(std::string_view bytes, const std::string& sheet, const sheet_row_sink& sink, std::string& why) {
    const sheets_module* m = sheets(why);
    return m && m->read_bytes(bytes, sheet, sink, why);
}

std::unique_ptr<row_writer> make_sheet_writer(const std::string& path, const std::string& sheet,
                                              const std::vector<std::string>& names, const std::vector<bool>& numeric) {
    std::string why;
    const sheets_module* m = sheets(why);
    if (!m) return std::make_unique<unwritable_sheet>(why);
    return m->make_writer(path, sheet, names, numeric);
}

}  // namespace qv::cmd
