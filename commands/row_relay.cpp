#include "commands/row_relay.h"

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "commands/stop_signals.h"
#include "store/in_parts.h"

namespace qv::cmd {

namespace {

// A batch's size: large enough that handing it over costs little, small enough to stay in the caches.
constexpr size_t batch_bytes = 256 << 10, batch_items = 4096;
constexpr size_t batches_in_flight = 4;

// Rows and refusals in the order read; the values of the rows one after another; each row's
// members as checked.
struct batch {
    struct item {
        int line;
        bool refusal;  // else a row
        size_t first;  // the row's first value in `ends`, or the refusal in `refusals`
        size_t row;    // the row's place in `checked`
    };
    std::string text;
    std::vector<size_t> ends;  // where each value ends in `text`
    std::vector<item> items;
    std::vector<problem> refusals;
    std::vector<import_checker::pending> checked;
    size_t rows = 0;
    void clear() {
        text.clear();
        ends.clear();
        items.clear();
        refusals.clear();
        rows = 0;
    }
    bool full() const { return text.size() >= batch_bytes || items.size() >= batch_items; }
};

// Batches handed from one thread to the next; taking waits for one, handing over never does.
class channel {
  public:
    void put(std::unique_ptr<batch> b) {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_.push_back(std::move(b));
        changed_.notify_one();
    }
    // The next batch; null once closed and empty.
    std::unique_ptr<batch> take() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return closed_ || !waiting_.empty(); });
        if (waiting_.empty()) return nullptr;
        std::unique_ptr<batch> b = std::move(waiting_.front());
        waiting_.pop_front();
        return b;
    }
    void close() {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<batch>> waiting_;
    bool closed_ = false;
};

// The three threads' channels: empty batches to the reader, read ones to the checker of the
// members, checked ones to the calling thread.
struct pipeline {
    channel empty, read, checked;
    std::mutex mutex;
    std::exception_ptr failure;
    void failed() {
        std::lock_guard<std::mutex> lock(mutex);
        if (!failure) failure = std::current_exception();
    }
};

// The row `item` of `b` as the source gave it.
void row_of(const batch& b, const batch::item& item, input_row& row) {
    row.line = item.line;
    for (size_t i = 0; i < row.values.size(); ++i) {
        const size_t start = item.first + i == 0 ? 0 : b.ends[item.first + i - 1];
        row.values[i] = {b.text.data() + start, b.ends[item.first + i] - start};
    }
}

// The reading thread: the source's rows and refusals into batches. Once the batches stop
// coming back (the calling thread failed), it reads on without keeping anything.
void read_into(pipeline& p, row_source& source, const std::vector<std::string>& names) {
    std::unique_ptr<batch> b = p.empty.take();
    if (b) b->text.reserve(batch_bytes + (64 << 10));
    const auto hand_over = [&] {
        if (!b->full()) return;
        p.read.put(std::move(b));
        b = p.empty.take();
        if (b) b->text.reserve(batch_bytes + (64 << 10));
    };
    try {
        source.read(
            names,
            [&](input_row& row) {
                if (!b) return;
                b->items.push_back({row.line, false, b->ends.size(), b->rows++});
                size_t size = 0;
                for (std::string_view v : row.values) size += v.size();
                size_t at = b->text.size();
                b->text.resize(at + size);
                const size_t first = b->ends.size();
                b->ends.resize(first + row.values.size());
                char* to = b->text.data();
                size_t* end = b->ends.data() + first;
                for (std::string_view v : row.values) {
                    std::memcpy(to + at, v.data(), v.size());
                    at += v.size();
                    *end++ = at;
                }
                hand_over();
            },
            [&](problem&& q) {
                if (!b) return;
                b->items.push_back({q.line, true, b->refusals.size(), 0});
                b->refusals.push_back(std::move(q));
                hand_over();
            });
    } catch (...) {
        p.failed();
    }
    if (b) p.read.put(std::move(b));
    p.read.close();
}

// The thread that checks the members of each row read.
void check_members(pipeline& p, import_checker& checker, size_t columns) {
    input_row row;
    row.values.resize(columns);
    bool failed = false;
    while (std::unique_ptr<batch> b = p.read.take()) {
        if (failed) {
            p.empty.put(std::move(b));
            continue;
        }
        try {
            if (b->checked.size() < b->rows) b->checked.resize(b->rows);
            for (const batch::item& item : b->items) {
                if (item.refusal) continue;
                row_of(*b, item, row);
                checker.prepare(row, b->checked[item.row]);
            }
            p.checked.put(std::move(b));
        } catch (...) {
            p.failed();
            failed = true;
            p.empty.put(std::move(b));
        }
    }
    p.checked.close();
}

}  // namespace

void check_rows(row_source& source, const std::vector<std::string>& names, import_checker& checker,
                const problem_sink& problems, const import_checker::record_sink& accept, bool threads) {
    const auto alone = [&] {
        source.read(
            names, [&](input_row& r) { checker.take(r, problems, accept); },
            [&](problem&& p) {
                checker.flush(problems, accept);
                problems(std::move(p));
            });
        checker.flush(problems, accept);
    };
    if (!threads || usable_processors() < 2) return alone();
    pipeline p;
    for (size_t i = 0; i < batches_in_flight; ++i) p.empty.put(std::make_unique<batch>());
    // The reader starts last, so that a thread the system will not give is missed before
    // anything is read, and the rows are read by this thread alone.
    std::thread members, reader;
    bool started = true;
    {
        // The signals that stop a command stay with this thread, as they would without the others.
        const signals_held held;
        try {
            members = std::thread(check_members, std::ref(p), std::ref(checker), names.size());
            reader = std::thread(read_into, std::ref(p), std::ref(source), std::cref(names));
        } catch (const std::system_error&) {
            started = false;
        }
    }
    if (!started) {
        if (members.joinable()) {
            p.read.close();
            members.join();
        }
        return alone();
    }
    const auto end = [&] {
        p.empty.close();
        members.join();
        reader.join();
    };
    try {
        while (std::unique_ptr<batch> b = p.checked.take()) {
            const size_t n = b->rows;
            for (size_t i = 0; i < std::min(n, import_checker::rows_ahead); ++i) checker.ahead(b->checked[i]);
            for (const batch::item& item : b->items) {
                if (item.refusal) {
                    problems(std::move(b->refusals[item.first]));
                    continue;
                }
                if (item.row + import_checker::rows_ahead < n)
                    checker.ahead(b->checked[item.row + import_checker::rows_ahead]);
                checker.conclude(b->checked[item.row], problems, accept);
            }
            b->clear();
            p.empty.put(std::move(b));
        }
    } catch (...) {
        end();
        throw;
    }
    end();
    if (p.failure) std::rethrow_exception(p.failure);
}

}  // namespace qv::cmd
