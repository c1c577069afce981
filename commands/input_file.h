#pragma once
// Files from outside read safely: never blocking on a FIFO or a device, never holding more
// than one block, refused past a fixed size. Standard input is copied first, under the same
// limit, to an unlinked temporary file, so that a command can read all of it before it takes
// the data root's lock.
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace qv::cmd {

// The largest outside file a command reads (documented in the help texts and the manual).
constexpr off_t input_limit = off_t{1} << 30;
constexpr const char* input_limit_text = "1 GiB";

// Where the bytes of an input come from, one block at a time.
class byte_source {
  public:
    virtual ~byte_source() = default;
    // Up to `size` bytes into `into`: the count, 0 at the end, -1 on an error (see error()).
    virtual long read(char* into, size_t size) = 0;
    // Why the last read failed ("" when it did not).
    const std::string& error() const { return error_; }

  protected:
    std::string error_;
};

// Bytes already in memory.
class memory_source : public byte_source {
  public:
    explicit memory_source(std::string_view bytes) : bytes_(bytes) {}
    long read(char* into, size_t size) override;

  private:
    std::string_view bytes_;
};

// A regular file named on the command line, or standard input ("-").
class input_file : public byte_source {
  public:
    input_file() = default;
    ~input_file() override;
    input_file(const input_file&) = delete;
    input_file& operator=(const input_file&) = delete;

    // Opens `name` without waiting; false with `why` (e.g. "is not a regular file", "is
    // larger than 1 GiB"). Standard input is copied in full here; a signal caught meanwhile
    // (stop_signals) ends the copy with false and an empty `why`. `text`: standard input
    // holding a NUL byte is refused as soon as one is read (/dev/zero ends at once).
    bool open(const std::string& name, std::string& why, bool text = true);
    long read(char* into, size_t size) override;
    // A descriptor of the whole input, at its start, for readers that seek (spreadsheets).
    int fd() const { return fd_; }

  private:
    bool copy_standard_input(std::string& why, bool text);
    int fd_ = -1;
    off_t done_ = 0;  // where the next read begins
};

// An input read on from a byte offset, with pread on its descriptor, under the same limit and
// stopped by the same signals.
class input_at : public byte_source {
  public:
    input_at(int fd, off_t offset) : fd_(fd), at_(offset) {}
    long read(char* into, size_t size) override;

  private:
    int fd_;
    off_t at_;
};

}  // namespace qv::cmd
