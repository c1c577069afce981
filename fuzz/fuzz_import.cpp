// The importers: any bytes as CSV or JSON rows of any importable kind. The first input byte
// picks the kind and the format, the rest is the file. Reading must never fail in any other
// way than a listed refusal; what is accepted must be whole records that, written out again
// and read back, give the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands/import_check.h"
#include "commands/records_text.h"
#include "commands/table_io.h"
#include "fuzz/support.h"

namespace {

using qv::fuzz::require;
using namespace qv::cmd;

const char* const kinds[] = {"categories", "vendors", "products", "ship-to"};

// The accepted records written out in `format`.
std::string written(const record_kind& k, const std::string& records, table_format format) {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&buffer, &size);
    require(out != nullptr, "no memory stream");
    std::vector<std::string> names;
    std::vector<bool> numeric;
    for (const member& m : k.members) {
        names.push_back(m.rule->column);
        numeric.push_back(m.type != member_type::text);
    }
    table_writer w(out, format, names, numeric);
    std::vector<std::string> row(k.members.size());
    for (size_t at = 0; at < records.size(); at += k.size) {
        for (size_t i = 0; i < k.members.size(); ++i) {
            row[i].clear();
            member_text(row[i], k.members[i], records.data() + at);
        }
        w.row(row);
    }
    require(w.finish(), "the writer failed");
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const record_kind& k = *find_kind(kinds[data[0] % 4]);
    const table_format format = (data[0] / 4) % 2 ? table_format::json : table_format::csv;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    references refs;
    refs.categories = {"AB", "CD"};
    refs.vendors = {"ACME", "BOLT CO"};

    import_result result;
    check_import(k, text, format, std::string(), refs, result);
    require(result.records.size() == result.count * k.size, "accepted bytes are not whole records");
    for (const problem& p : result.problems) require(p.line >= 1 && !p.reason.empty(), "a refusal without line or reason");
    for (size_t at = 0; at < result.records.size(); at += k.size)
        for (const member& m : k.members)
            if (m.type == member_type::text)
                require(std::memchr(result.records.data() + at + m.offset, '\0', m.size) != nullptr, "a text without NUL");
    if (!result.problems.empty() || result.count == 0) return 0;

    // What was accepted reads back the same, in either format.
    for (table_format again : {table_format::csv, table_format::json}) {
        import_result back;
        check_import(k, written(k, result.records, again), again, std::string(), refs, back);
        require(back.problems.empty(), "written records are refused when read back");
        require(back.records == result.records, "written records read back otherwise");
    }
    return 0;
}
