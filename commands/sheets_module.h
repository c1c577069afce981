#pragma once
// The module quorvane-sheets: workbooks written with libxlsxwriter and read with libzip and
// expat. The program calls it through this table, loaded on first use.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands/table_io.h"
#include "commands/xlsx_read.h"
#include "commands/xlsx_write.h"

namespace qv::cmd {

constexpr const char* sheets_module_name = "quorvane-sheets";

struct sheets_module {
    unsigned size;  // sizeof(sheets_module) where it was built
    bool (*read_fd)(int, const std::string&, const sheet_row_sink&, std::string&);
    bool (*read_bytes)(std::string_view, const std::string&, const sheet_row_sink&, std::string&);
    std::unique_ptr<row_writer> (*make_writer)(const std::string&, const std::string&, const std::vector<std::string>&,
                                               const std::vector<bool>&);
};

}  // namespace qv::cmd
