#include "commands/row_pieces.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "commands/row_relay.h"
#include "commands/stop_signals.h"
#include "store/in_parts.h"

namespace qv::cmd {

namespace {

// The longest line a piece reads; a longer one (rare) is left to the reader in order.
constexpr size_t piece_line_limit = 64 << 10;
// The size from which the rest read in order is read on threads of its own.
constexpr off_t threaded_rest = off_t{4} << 20;

// Up to `size` bytes at `at`, fewer only at the end of the file; -1 on an error.
ssize_t read_at(int fd, char* into, size_t size, off_t at) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pread(fd, into + done, size - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

}  // namespace

// The rows that start in one piece, their members checked, numbered by their lines from the
// piece's first (0).
struct row_pieces::piece {
    enum class state { free, reading, read } now = state::free;
    size_t index = 0;                            // the piece read into it
    size_t turn = 0;                             // the piece that may be read into it next
    std::condition_variable freed;               // for the readers waiting for it
    off_t begin = -1;                            // where its first row starts; -1: not known (it joins nothing)
    off_t end = -1;                              // where the row after its last one starts
    int lines = 0;                               // the line ends between the two
    bool stopped = false;                        // it ends at a row only the reader in order reads
    json_place place = json_place::after_comma;  // JSON: where the reading of the array is at its end
    struct item {
        bool refusal;  // else a row
        size_t at;     // in `refusals` or `rows`
    };
    std::vector<item> items;
    std::vector<import_checker::pending> rows;
    size_t count = 0;  // rows in use
    std::vector<problem> refusals;
};

row_pieces::row_pieces(int fd, table_format format, const csv_dialect& dialect, const std::vector<std::string>& names,
                       import_checker& checker, const piece_options& options)
    : fd_(fd), format_(format), dialect_(dialect), names_(names), checker_(checker), options_(options) {}

row_pieces::~row_pieces() { halt(); }

void row_pieces::halt() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        halted_ = true;
        read_.notify_all();
        for (const std::unique_ptr<piece>& p : slots_) p->freed.notify_all();
    }
    for (std::thread& t : readers_)
        if (t.joinable()) t.join();
    readers_.clear();
}

bool row_pieces::start() {
    unsigned n = options_.threads;
    if (n == 0) {
        n = std::min(8u, usable_processors());
        if (n < 2) return false;
    }
    struct stat st;
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (format_ == table_format::json ? !json_opening(fd_, opening_.offset, opening_.line)
                                      : format_ != table_format::csv || !csv_opening(fd_, dialect_, names_, opening_))
        return false;
    const off_t body = std::max<off_t>(st.st_size - opening_.offset, 0);
    const off_t size = static_cast<off_t>(std::max<size_t>(options_.piece, 1));
    options_.piece = static_cast<size_t>(size);
    pieces_ = static_cast<size_t>((body + size - 1) / size);
    // Twice as many pieces as readers at most are read ahead of the one being concluded.
    for (unsigned i = 0; i < 2 * n; ++i) {
        slots_.push_back(std::make_unique<piece>());
        slots_.back()->turn = i;
    }
    {
        // The signals that stop a command stay with the calling thread.
        const signals_held held;
        for (unsigned i = 0; i < n; ++i) {
            try {
                readers_.emplace_back(&row_pieces::read_pieces, this);
            } catch (const std::system_error&) {
                break;
            }
        }
    }
    return !readers_.empty();
}

// A reader: the next piece not yet taken, into its slot once the slot's piece is concluded.
void row_pieces::read_pieces() {
    std::unique_ptr<char[]> buffer(new char[options_.piece + piece_line_limit + 1]);
    import_checker::scratch scratch;
    const std::unique_ptr<json_piece_reader> json =
        format_ == table_format::json ? std::make_unique<json_piece_reader>(names_) : nullptr;
    for (;;) {
        piece* p = nullptr;
        size_t k = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (halted_ || next_ >= pieces_) return;
            k = next_++;
            piece& slot = *slots_[k % slots_.size()];
            slot.freed.wait(lock, [&] { return halted_ || (slot.now == piece::state::free && slot.turn == k); });
            if (halted_) return;
            slot.now = piece::state::reading;
            p = &slot;
        }
        try {
            read_piece(k, *p, buffer.get(), scratch, json.get());
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!failure_) failure_ = std::current_exception();
            halted_ = true;
            read_.notify_all();
            return;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        p->index = k;
        p->now = piece::state::read;
        read_.notify_one();
    }
}

void row_pieces::read_piece(size_t k, piece& p, char* buffer, import_checker::scratch& s, json_piece_reader* json) {
    p.items.clear();
    p.refusals.clear();
    p.count = 0;
    p.lines = 0;
    p.stopped = false;
    p.begin = p.end = -1;
    const off_t nominal = opening_.offset + static_cast<off_t>(k * options_.piece);
    const off_t next = nominal + static_cast<off_t>(options_.piece);
    // From the byte before the piece, so that a row starting right at it is seen to.
    const off_t from = k == 0 ? nominal : nominal - 1;
    const size_t want = static_cast<size_t>(next - from) + piece_line_limit;
    ssize_t got = read_at(fd_, buffer, want, from);
    if (got < 0) return;
    size_t n = static_cast<size_t>(got);
    bool at_end = n < want;
    if (from + static_cast<off_t>(n) > input_limit) {
        // Past the most an import reads: the reader in order says so.
        n = static_cast<size_t>(input_limit - from);
        at_end = false;
    }
    if (json) {
        const row_sink rows = [&](input_row& row) {
            if (p.count == p.rows.size()) p.rows.emplace_back();
            p.items.push_back({false, p.count});
            checker_.prepare(row, p.rows[p.count++], s);
        };
        const problem_sink refusals = [&](problem&& q) {
            p.items.push_back({true, p.refusals.size()});
            p.refusals.push_back(std::move(q));
        };
        const json_piece_reader::outcome o =
            json->read(buffer, n, k == 0, k == 0 ? 0 : 1, static_cast<size_t>(next - from), rows, refusals);
        if (o.begin == std::string::npos) return;
        p.begin = from + static_cast<off_t>(o.begin);
        p.end = from + static_cast<off_t>(o.end);
        p.lines = o.lines;
        p.stopped = o.stopped || stop_signals::caught();
        p.place = o.place;
        return;
    }
    p.place = json_place::after_comma;
    size_t at = 0;
    if (k > 0) {
        const void* nl = std::memchr(buffer, '\n', n);
        if (!nl) {
            if (at_end) p.begin = p.end = from + static_cast<off_t>(n);
            return;
        }
        at = static_cast<size_t>(static_cast<const char*>(nl) - buffer) + 1;
    }
    p.begin = from + static_cast<off_t>(at);
    std::vector<std::string_view> fields;
    std::string unquoted;
    input_row row;
    const size_t columns = opening_.order.size();
    const char separator = opening_.how.dialect.separator;
    const size_t end = std::min(n, static_cast<size_t>(next - from));  // rows start before it
    while (at < end) {
        if ((p.items.size() & 1023) == 1023 && stop_signals::caught()) {
            p.stopped = true;
            break;
        }
        const void* nl = std::memchr(buffer + at, '\n', n - at);
        if (!nl && !at_end) {
            p.stopped = true;  // longer than a piece reads
            break;
        }
        const size_t stop = nl ? static_cast<size_t>(static_cast<const char*>(nl) - buffer) + 1 : n;
        if (!split_csv_line({buffer + at, stop - at}, separator, fields, unquoted)) {
            p.stopped = true;
            break;
        }
        if (fields.size() != columns) {
            p.items.push_back({true, p.refusals.size()});
            p.refusals.push_back({p.lines, "", csv_count_text(fields.size(), columns)});
        } else {
            csv_values(fields, opening_.order, names_.size(), row);
            row.line = p.lines;
            if (p.count == p.rows.size()) p.rows.emplace_back();
            p.items.push_back({false, p.count});
            checker_.prepare(row, p.rows[p.count++], s);
        }
        if (nl) ++p.lines;
        at = stop;
    }
    p.end = from + static_cast<off_t>(at);
}

void row_pieces::finish(const problem_sink& problems, const import_checker::record_sink& accept) {
    off_t at = opening_.offset;
    int line = opening_.line;
    json_place place = json_place::opened;
    for (size_t k = 0; k < pieces_; ++k) {
        piece* p = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            piece& slot = *slots_[k % slots_.size()];
            read_.wait(lock,
                       [&] { return failure_ || halted_ || (slot.now == piece::state::read && slot.index == k); });
            if (failure_ || halted_) break;
            p = &slot;
        }
        if (stop_signals::caught()) break;
        const bool joins = p->begin == at && (k == 0 || place == json_place::after_comma);
        if (joins) {
            // Lines made whole, and the keys of a few rows asked for before they are looked up.
            const size_t n = p->count;
            for (size_t i = 0; i < std::min(n, import_checker::rows_ahead); ++i) checker_.ahead(p->rows[i]);
            for (const piece::item& item : p->items) {
                if (item.refusal) {
                    problem& q = p->refusals[item.at];
                    q.line += line;
                    problems(std::move(q));
                    continue;
                }
                if (item.at + import_checker::rows_ahead < n) {
                    // The rows were made on other processors: their bytes are asked for early too.
                    const import_checker::pending& later = p->rows[item.at + import_checker::rows_ahead];
                    checker_.ahead(later);
                    __builtin_prefetch(later.record.data());
                    __builtin_prefetch(later.record.data() + 64);
                    __builtin_prefetch(later.key.data());
                }
                import_checker::pending& row = p->rows[item.at];
                row.line += line;
                for (problem& q : row.refusals) q.line += line;
                checker_.conclude(row, problems, accept);
            }
            at = p->end;
            line += p->lines;
            place = p->place;
        }
        const bool stopped = !joins || p->stopped;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            p->now = piece::state::free;
            p->turn = k + slots_.size();
            p->freed.notify_all();
        }
        if (stopped) break;
    }
    std::exception_ptr failure;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        failure = failure_;
    }
    halt();
    if (failure) std::rethrow_exception(failure);
    if (stop_signals::caught()) return;
    // The rest in order from the end of the last row used (at the end of the file, nothing).
    struct stat st;
    const bool large = fstat(fd_, &st) == 0 && st.st_size - at >= threaded_rest;
    input_at rest(fd_, at);
    csv_resume from = opening_;
    from.offset = at;
    from.line = line;
    const std::unique_ptr<row_source> source =
        format_ == table_format::json ? resumed_json_source(rest, place, line) : resumed_csv_source(rest, from);
    check_rows(*source, names_, checker_, problems, accept, large);
}

}  // namespace qv::cmd
