#pragma once
// Blocks written on a thread of their own while the next is made: the caller fills a block
// (any type with clear()) and hands it over, and goes on filling another while the first is
// written. One block at most is being written at a time, so a file's bytes keep their order.
// Where the system gives no thread, each block is written in turn when handed over.
#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <utility>

namespace qv {

template <class Block>
class beside_writer {
  public:
    // `write` takes a block's bytes out (false when it could not); after a failure no later
    // block is written. `spare` is the second block, which the caller's and this one swap.
    beside_writer(std::function<bool(Block&)> write, Block spare)
        : write_(std::move(write)), spare_(std::move(spare)) {}
    ~beside_writer() { stop(); }
    beside_writer(const beside_writer&) = delete;
    beside_writer& operator=(const beside_writer&) = delete;

    // Takes the bytes of `block`, which comes back empty (the spare, once written); false when
    // this block or an earlier one could not be written.
    bool hand_over(Block& block) {
        if (!started_) start();
        if (!running_) {
            if (!failed_ && !write_(block)) failed_ = true;
            block.clear();
            return !failed_;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return !pending_; });
        std::swap(block, spare_);
        pending_ = true;
        changed_.notify_all();
        return !failed_;
    }

    // Waits for the block handed over and ends the thread; false when any block failed.
    bool stop() {
        if (running_) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                stopping_ = true;
            }
            changed_.notify_all();
            pthread_join(thread_, nullptr);
            running_ = false;
        }
        return !failed_;
    }

  private:
    void start() {
        started_ = true;
        // Signals stay with the thread that fills the blocks, which answers them between blocks.
        // A thread of the system's own: it frees nothing of the heap's as it ends, so it never
        // makes a heap of its own (a std::thread frees its state on its own thread).
        sigset_t all, before;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &before);
        running_ = pthread_create(
                       &thread_, nullptr,
                       [](void* self) -> void* {
                           static_cast<beside_writer*>(self)->run();
                           return nullptr;
                       },
                       this) == 0;
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return pending_ || stopping_; });
            if (!pending_) return;
            const bool skip = failed_;
            lock.unlock();
            const bool ok = skip || write_(spare_);
            spare_.clear();
            lock.lock();
            if (!ok) failed_ = true;
            pending_ = false;
            changed_.notify_all();
        }
    }

    std::function<bool(Block&)> write_;
    Block spare_;  // the block being written on the thread
    pthread_t thread_{};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false, running_ = false, pending_ = false, stopping_ = false, failed_ = false;
};

}  // namespace qv
