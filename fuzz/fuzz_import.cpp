// The importers: any bytes as CSV, JSON or workbook rows of any importable kind. The first
// input byte picks the kind and the format, the rest is the file. Reading must never fail in any other
// way than a listed refusal; what is accepted must be whole records that, written out again
// and read back, give the same bytes.
#include <sys/mman.h>
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands/import_check.h"
#include "commands/records_text.h"
#include "commands/row_pieces.h"
#include "commands/row_relay.h"
#include "commands/table_io.h"
#include "commands/xlsx_rows.h"
#include "commands/xlsx_write.h"
#include "fuzz/support.h"

namespace {

using qv::fuzz::require;
using namespace qv::cmd;

// Indexed by the first input byte modulo 4. The target dereferences what find_kind() returns
// without a test, so each name here has to be one that find_kind() knows.
const char* const kinds[] = {"categories", "vendors", "products", "ship-to"};

// The accepted records written out in `format`.
std::string written(const record_kind& k, const std::string& records, table_format format) {
    char* buffer = nullptr;
    size_t size = 0;
    // The stream allocates `buffer` itself, and the pointer and `size` can be relied on only after
    // a flush or close. That is why the text is copied after fclose() and the buffer then given to
    // free().
    FILE* out = open_memstream(&buffer, &size);
    require(out != nullptr, "no memory stream");
    std::vector<std::string> names;
    std::vector<bool> numeric;
    for (const member& m : k.members) {
        names.push_back(m.rule->column);
        // Each member that is not text counts as numeric, so the two vectors run parallel to
        // k.members, one entry per column.
        numeric.push_back(m.type != member_type::text);
    }
    table_writer w(out, format, names, numeric);
    std::vector<std::string> row(k.members.size());
    // Records lie back to back with no separator, k.size bytes each, so the length must be a
    // multiple of k.size. The target checks that before it calls this.
    for (size_t at = 0; at < records.size(); at += k.size) {
        for (size_t i = 0; i < k.members.size(); ++i) {
            // The strings of the row are reused from record to record, so each is emptied before
            // it takes the next value.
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

// The rules stand in the order of k.members, which is therefore the column order. The pointers are
// copied from the members and nothing here owns them.
std::vector<const qv::field_rule*> rules_of(const record_kind& k) {
    std::vector<const qv::field_rule*> rules;
    for (const member& m : k.members) rules.push_back(m.rule);
    return rules;
}

// The rows of a workbook checked as an import checks them.
void check_workbook(const record_kind& k, std::string_view book, const references& refs, import_result& out) {
    import_checker checker(k, refs);
    read_context how;
    // Set before the first row is checked, so that all rows of the sheet are judged as workbook
    // rows.
    how.workbook = true;
    checker.read_as(how);
    sheet_notes notes;
    // The sheet reader and the checker report to this one sink, so their problems stand in
    // out.problems in the order in which they were found.
    const problem_sink problems = [&](problem&& p) { out.problems.push_back(std::move(p)); };
    read_sheet_rows(
        book, "", rules_of(k),
        [&](input_row& r) {
            // Only an accepted row adds bytes, copied before the next row is checked. With three
            // rows of which the second is refused, count is 2 and records holds 2 * k.size bytes.
            if (checker.check(r, problems)) {
                out.records.append(checker.record(), k.size);
                ++out.count;
            }
        },
        problems, notes);
}

// The accepted records written as a workbook, and its bytes.
std::string workbook_of(const record_kind& k, const std::string& records) {
    const char* dir = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp.
    std::string name = std::string(dir && *dir ? dir : "/tmp") + "/qv-fuzz-book-XXXXXX";
    // mkstemp() creates the file and replaces the X's inside `name`. Only the unique name is
    // wanted, since the writer is given a path, so the descriptor is closed at once.
    const int fd = mkstemp(name.data());
    require(fd >= 0, "no temporary file");
    close(fd);
    std::vector<std::string> names;
    std::vector<bool> numeric;
    for (const member& m : k.members) {
        names.push_back(m.rule->column);
        numeric.push_back(m.type != member_type::text);
    }
    auto w = make_sheet_writer(name, k.kind, names, numeric);
    std::vector<std::string> row(k.members.size());
    for (size_t at = 0; at < records.size(); at += k.size) {
        for (size_t i = 0; i < k.members.size(); ++i) {
            row[i].clear();
            member_text(row[i], k.members[i], records.data() + at);
        }
        w->row(row);
    }
    // The workbook has to be finished before its bytes are read back below.
    require(w->finish(), "the workbook writer failed");
    std::string bytes;
    FILE* f = std::fopen(name.c_str(), "rb");
    require(f != nullptr, "the workbook was not written");
    char buffer[1 << 16];
    // Reads 64 KiB at a time until nothing comes. A book of 200000 bytes takes three full reads
    // and one of 3392 bytes.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
    // Removed here so that a long run does not fill the directory. A require() that fails earlier
    // aborts and leaves the file behind.
    unlink(name.c_str());
    return bytes;
}

// Everything a JSON reading gives, in order, read in memory or as a stream.
std::string json_reading(const record_kind& k, std::string_view text, bool in_memory) {
    memory_source in(text);
    std::string out;
    make_json_source(in, in_memory)
        ->read(
            column_names(k),
            [&](input_row& r) {
                // Each value is preceded by a NUL, so that the values "ab","c" and "a","bc" do not
                // flatten to the same string. Rows and problems go into one string, so a change in
                // their order shows up as well.
                out += "row " + std::to_string(r.line);
                for (std::string_view v : r.values) out.append(1, '\0').append(v);
                out += "\n";
            },
            [&](problem&& p) { out += std::to_string(p.line) + ":" + p.column + ":" + p.reason + "\n"; });
    return out;
}

// A CSV's or JSON's rows checked as an import checks a large one: in pieces of `piece` bytes
// on two threads (or in order where it is not read in pieces).
void check_in_pieces(const record_kind& k, std::string_view text, table_format format, const references& refs,
                     size_t piece, import_result& out) {
    const int fd = memfd_create("fuzz-pieces", MFD_CLOEXEC);
    require(fd >= 0, "no memory file");
    // A partial write would compare two different inputs, so it ends the run instead of passing
    // for a difference between the readers.
    require(write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()), "the memory file is short");
    import_checker checker(k, refs);
    const std::vector<std::string> names = column_names(k);
    const problem_sink problems = [&](problem&& p) { out.problems.push_back(std::move(p)); };
    // Collects just as check_workbook() does, so the two results can be compared byte for byte.
    const import_checker::record_sink accept = [&](const char* record) {
        out.records.append(record, k.size);
        ++out.count;
    };
    {
        // The inner block destroys `pieces`, which works on the descriptor, before close(fd) takes
        // it away.
        row_pieces pieces(fd, format, {}, names, checker, {piece, 2});
        // When start() says no, the whole text is checked in order with the same checker and
        // sinks, so the caller can compare the result either way.
        if (pieces.start()) {
            pieces.finish(problems, accept);
        } else {
            memory_source in(text);
            check_rows(*make_row_source(format, in), names, checker, problems, accept, false);
        }
    }
    close(fd);
}

// Position counts: the same problems in another order are not equal. Work shared between two
// threads must therefore still report in the order of a plain reading.
bool same_problems(const std::vector<problem>& a, const std::vector<problem>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].line != b[i].line || a[i].column != b[i].column || a[i].reason != b[i].reason) return false;
    return true;
}

}  // namespace

// The first byte holds several choices. 54 gives 54 % 4 = 2, products; 54 / 8 = 6 is even, so no
// workbook; 54 / 4 = 13 is odd, so JSON; and the pieces are 1 + 54 / 16 = 4 bytes long.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const record_kind& k = *find_kind(kinds[data[0] % 4]);
    // The workbook bit is looked at first and wins: with 12 both bits are set and the format is
    // xlsx.
    const table_format format = (data[0] / 8) % 2   ? table_format::xlsx
                                : (data[0] / 4) % 2 ? table_format::json
                                                    : table_format::csv;
    // A view into the fuzzer's own buffer, valid during this call only.
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    references refs;
    refs.categories = {"AB", "CD"};
    refs.vendors = {"ACME", "BOLT CO"};

    if (format == table_format::json)
        require(json_reading(k, text, true) == json_reading(k, text, false),
                "JSON read in memory reads otherwise than as a stream");
    import_result result;
    if (format == table_format::xlsx)
        check_workbook(k, text, refs, result);
    else
        check_import(k, text, format, std::string(), refs, result);
    if (format != table_format::xlsx) {
        import_result pieces;
        // Pieces of 1 to 16 bytes, far smaller than any real setting, so that even a short row is
        // cut across several of them.
        check_in_pieces(k, text, format, refs, 1 + data[0] / 16, pieces);
        require(same_problems(pieces.problems, result.problems),
                "rows read in pieces are refused otherwise than in order");
        require(pieces.records == result.records, "rows read in pieces are accepted otherwise than in order");
    }
    require(result.records.size() == result.count * k.size, "accepted bytes are not whole records");
    for (const problem& p : result.problems)
        require(p.line >= 1 && !p.reason.empty(), "a refusal without line or reason");
    // A text member must hold its NUL within its own m.size bytes, which leaves at most m.size - 1
    // for the text. Without it a reader of the record would run on into the next member.
    for (size_t at = 0; at < result.records.size(); at += k.size)
        for (const member& m : k.members)
            if (m.type == member_type::text)
                require(std::memchr(result.records.data() + at + m.offset, '\0', m.size) != nullptr,
                        "a text without NUL");
    // One refused row ends the run here even when others were accepted, so the round trip below
    // starts only from inputs without any problem.
    if (!result.problems.empty() || result.count == 0) return 0;

    // What was accepted reads back the same, in every format.
    import_result book;
    check_workbook(k, workbook_of(k, result.records), refs, book);
    require(book.problems.empty(), "records written as a workbook are refused when read back");
    require(book.records == result.records, "records written as a workbook read back otherwise");
    // Records are compared, not texts: the input may spell a value otherwise than the writer does,
    // but the stored bytes must agree. The input's own format is tried too.
    for (table_format again : {table_format::csv, table_format::json}) {
        import_result back;
        check_import(k, written(k, result.records, again), again, std::string(), refs, back);
        require(back.problems.empty(), "written records are refused when read back");
        require(back.records == result.records, "written records read back otherwise");
    }
    return 0;
}
