#pragma once
// What import does short of writing: rows from any source checked against the field rules,
// the keys already on file, earlier rows and (products) the categories and vendors on file,
// each accepted row made a record. Kept apart so that the fuzz targets can drive it directly.
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "commands/key_table.h"
#include "commands/records_text.h"
#include "commands/refusal_hints.h"
#include "commands/table_io.h"

namespace qv::cmd {

// Texts looked up by a view, without making a string of it.
struct text_hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using text_set = std::unordered_set<std::string, text_hash, std::equal_to<>>;

// The keys a product must name: category codes and vendor names on file.
struct references {
    text_set categories, vendors;
};

// Checks rows of one kind, one at a time; keeps only the keys met.
class import_checker {
  public:
    import_checker(const record_kind& kind, const references& refs);

    // How the rows were read: prices with a decimal comma, and the hints of the refusals.
    void read_as(const read_context& how) { how_ = how; }
    // Room for about `n` keys (those on file and those to come).
    void expect(size_t n) { keys_.reserve(n); }
    // A record already on file (`kind.size` bytes): its key is taken.
    void on_file(const char* record);
    // Checks one row; true when it is accepted, its record then in record(). Each refusal goes
    // to `problems`.
    bool check(const input_row& row, const problem_sink& problems);
    const char* record() const { return record_.data(); }
    size_t accepted() const { return accepted_; }

    // The same for many rows, the keys of a few rows asked for from memory before they are
    // looked up: a row is checked against the keys when later rows have been read, its
    // refusals held until then, each accepted record handed to `accept`. flush() ends the
    // checks of every row taken, and must come before any other refusal is reported, so that
    // the refusals keep the order of the lines.
    using record_sink = std::function<void(const char* record)>;
    // Rows read ahead of their key lookups: enough to hide the memory's latency, few enough to
    // stay in the caches.
    static constexpr size_t rows_ahead = 16;
    void take(const input_row& row, const problem_sink& problems, const record_sink& accept);
    void flush(const problem_sink& problems, const record_sink& accept);

    // The two halves of a check, for rows checked on two threads: prepare() (any number of
    // rows, on one thread) reads the members, conclude() (on another, in the order of the rows)
    // checks the key and the references and reports the refusals of both.
    struct pending {
        std::string record, key;
        uint32_t hash = 0;
        int line = 0;
        bool sound = false;  // every member kept its rules
        std::vector<problem> refusals;
    };
    void prepare(const input_row& row, pending& p) { prepare(row, p, scratch_); }
    // The texts a check works in: one each for any thread that prepares rows at once.
    struct scratch {
        std::string why;
        std::string comma;  // a price read with a decimal comma, made C
    };
    void prepare(const input_row& row, pending& p, scratch& s);
    // Asks for the memory that concluding `p` will look at (asked for whatever `p` is: GCC
    // drops a prefetch made only on a condition).
    void ahead(const pending& p) const { keys_.prefetch(p.hash); }
    void conclude(pending& p, const problem_sink& problems, const record_sink& accept);

  private:
    // The members of `row` into `record` and, when every one keeps its rules, its key padded
    // into `key` and its hash; the refusals into `refusals`.
    bool fields(const input_row& row, char* record, char* key, uint32_t& hash, std::vector<problem>& refusals,
                scratch& s);
    // The record against the keys and (products) the references; true when accepted.
    bool settle(const char* record, const char* key, uint32_t hash, int line, const problem_sink& problems);

    const record_kind& kind_;
    const member& key_;
    const references& refs_;
    const bool products_;
    key_table keys_;
    std::string record_;
    std::string key_bytes_;
    scratch scratch_;
    read_context how_;
    // The last few names found on file, for rows that name the same few over and over.
    struct recent {
        std::string names[4] = {std::string(1, '\0'), std::string(1, '\0'), std::string(1, '\0'),
                                std::string(1, '\0')};  // none yet
        size_t next = 0;
        bool has(std::string_view name) const {
            for (const std::string& n : names)
                if (n == name) return true;
            return false;
        }
        void add(std::string_view name) {
            names[next].assign(name);
            next = (next + 1) % std::size(names);
        }
    };
    recent categories_, suppliers_;
    size_t accepted_ = 0;
    std::vector<problem> refusals_;
    std::vector<pending> ahead_;  // a ring of the rows taken and not yet settled
    size_t first_ = 0, waiting_ = 0;
};

// The names of a kind's columns, in the order of its members.
std::vector<std::string> column_names(const record_kind& kind);

struct import_result {
    std::string records;  // the bytes to append
    std::vector<problem> problems;
    size_t count = 0;
};

// Reads `data` as rows of `kind` and checks each against the field rules, the keys in
// `existing` (the data file's bytes) and earlier rows, and (products) `refs`.
void check_import(const record_kind& kind, std::string_view data, table_format format, const std::string& existing,
                  const references& refs, import_result& out);

// The text of a member up to its NUL.
std::string key_of(const char* record, const member& m);

}  // namespace qv::cmd
