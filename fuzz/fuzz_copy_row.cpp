// A row of COPY's text format as the database sends it, decoded into a record: the first
// input byte picks the table, the rest is the row. Any bytes (missing or extra columns,
// escapes cut short, octal and hex escapes, invalid UTF-8, texts too long) must decode or be
// refused with a reason, never read or write outside the row and the record; a decoded text
// always ends within its member.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support.h"
#include "store/db_rows.h"

namespace {

struct table {
    const qv::db::table_layout& layout;
    size_t size;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qv;
    if (size == 0) return 0;
    const table tables[] = {
        {db::layout<cat_code>(), sizeof(cat_code)},   {db::layout<struct vendor>(), sizeof(struct vendor)},
        {db::layout<inventory>(), sizeof(inventory)}, {db::layout<ship_to>(), sizeof(ship_to)},
        {db::layout<ordered>(), sizeof(ordered)},     {db::layout<struct line>(), sizeof(struct line)}};
    const table& t = tables[data[0] % (sizeof tables / sizeof tables[0])];
    // The row in a buffer of its own size, so that a read past it is caught.
    std::vector<char> row(reinterpret_cast<const char*>(data) + 1, reinterpret_cast<const char*>(data) + size);
    std::vector<char> record(t.size, '\x55');
    std::string why;
    if (db::record_from_copy(std::string_view(row.data(), row.size()), t.layout, record.data(), why)) {
        for (const db::column& c : t.layout.columns)
            if (c.type == db::kind::text)
                fuzz::require(std::memchr(record.data() + c.offset, 0, c.size) != nullptr, "a text without its end");
    } else {
        fuzz::require(!why.empty(), "a refusal without a reason");
    }
    return 0;
}
