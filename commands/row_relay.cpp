#include "commands/row_relay.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace qv::cmd {

namespace {

// A batch's size: large enough that handing it over costs little, small enough to stay in the caches.
constexpr size_t batch_bytes = 256 << 10, batch_items = 4096;
constexpr size_t batches_in_flight = 4;

// Rows and refusals in the order read; the values of the rows one after another.
struct batch {
    struct item {
        int line;
        bool refusal;  // else a row
        size_t first;  // the row's first value in `ends`, or the refusal in `refusals`
    };
    std::string text;
    std::vector<size_t> ends;  // where each value ends in `text`
    std::vector<item> items;
    std::vector<problem> refusals;
    void clear() {
        text.clear();
        ends.clear();
        items.clear();
        refusals.clear();
    }
    bool full() const { return text.size() >= batch_bytes || items.size() >= batch_items; }
};

// The batches between the two threads: full ones to the checker, used ones back to the reader.
class relay {
  public:
    // The reader's next empty batch, after handing over `full` (if any); null once the
    // checker has stopped.
    std::unique_ptr<batch> hand_over(std::unique_ptr<batch> full) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (full) {
            full_.push_back(std::move(full));
            changed_.notify_all();
        }
        changed_.wait(lock, [&] { return stopped_ || !empty_.empty() || made_ < batches_in_flight; });
        if (stopped_) return nullptr;
        if (empty_.empty()) {
            ++made_;
            return std::make_unique<batch>();
        }
        std::unique_ptr<batch> b = std::move(empty_.back());
        empty_.pop_back();
        return b;
    }
    // The reader is done (`b` its last batch, possibly empty).
    void finish(std::unique_ptr<batch> last, std::exception_ptr failure) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (last) full_.push_back(std::move(last));
        failure_ = failure;
        done_ = true;
        changed_.notify_all();
    }
    // The checker's next full batch, after giving back `used`; null when the reader is done.
    std::unique_ptr<batch> next(std::unique_ptr<batch> used) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (used) {
            used->clear();
            empty_.push_back(std::move(used));
            changed_.notify_all();
        }
        changed_.wait(lock, [&] { return done_ || !full_.empty(); });
        if (full_.empty()) return nullptr;
        std::unique_ptr<batch> b = std::move(full_.front());
        full_.pop_front();
        return b;
    }
    // The checker stops taking batches (it failed): the reader reads on without handing over.
    void stop() {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }
    std::exception_ptr failure() {
        std::lock_guard<std::mutex> lock(mutex_);
        return failure_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<batch>> full_;
    std::vector<std::unique_ptr<batch>> empty_;
    size_t made_ = 0;
    bool done_ = false, stopped_ = false;
    std::exception_ptr failure_;
};

bool several_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 1;
}

// The reading thread: the source's rows and refusals into batches.
void read_into(relay& r, row_source& source, const std::vector<std::string>& names) {
    std::unique_ptr<batch> b = r.hand_over(nullptr);
    std::exception_ptr failure;
    try {
        source.read(
            names,
            [&](input_row& row) {
                if (!b) return;
                b->items.push_back({row.line, false, b->ends.size()});
                for (std::string_view v : row.values) {
                    b->text.append(v);
                    b->ends.push_back(b->text.size());
                }
                if (b->full()) b = r.hand_over(std::move(b));
            },
            [&](problem&& p) {
                if (!b) return;
                b->items.push_back({p.line, true, b->refusals.size()});
                b->refusals.push_back(std::move(p));
                if (b->full()) b = r.hand_over(std::move(b));
            });
    } catch (...) {
        failure = std::current_exception();
    }
    r.finish(std::move(b), failure);
}

}  // namespace

void relay_rows(row_source& source, const std::vector<std::string>& names, const row_sink& sink,
                const problem_sink& problems, bool threads) {
    if (!threads || !several_processors()) return source.read(names, sink, problems);
    relay r;
    // The signals that stop a command stay with this thread, as they would without the reader's.
    sigset_t stops, before;
    sigemptyset(&stops);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaddset(&stops, s);
    pthread_sigmask(SIG_BLOCK, &stops, &before);
    std::thread reader(read_into, std::ref(r), std::ref(source), std::cref(names));
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    input_row row;
    row.values.resize(names.size());
    std::unique_ptr<batch> b;
    try {
        while ((b = r.next(std::move(b)))) {
            for (const batch::item& item : b->items) {
                if (item.refusal) {
                    problems(std::move(b->refusals[item.first]));
                    continue;
                }
                row.line = item.line;
                for (size_t i = 0; i < names.size(); ++i) {
                    const size_t start = item.first + i == 0 ? 0 : b->ends[item.first + i - 1];
                    row.values[i] = {b->text.data() + start, b->ends[item.first + i] - start};
                }
                sink(row);
            }
        }
    } catch (...) {
        r.stop();
        reader.join();
        throw;
    }
    reader.join();
    if (std::exception_ptr failure = r.failure()) std::rethrow_exception(failure);
}

}  // namespace qv::cmd
