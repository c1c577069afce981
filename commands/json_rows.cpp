// Rows from a JSON array of objects. The array's own punctuation is read here and each object
// is parsed by RapidJSON over a block in memory, where its vector scans work; whatever is not
// an object in the usual place (the array's end, an error, an element that is not an object or
// does not fit in memory) goes, from there on, to RapidJSON reading the rest as a stream, which
// reports it as it always has.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "commands/json_pieces.h"
#include "commands/table_io.h"
// The vector scans of strings and blanks; every x86-64 processor has SSE2.
#if defined(__SSE2__) && !defined(RAPIDJSON_SSE2)
#define RAPIDJSON_SSE2
#endif
// RapidJSON 1.1's stack adds to its pointer before its first allocation (null + n), which
// clang's undefined-behaviour checker stops on; harmless, and left unchecked in its code only.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((no_sanitize("pointer-overflow"))), apply_to = function)
#endif
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>
#include <rapidjson/stream.h>
#if defined(__clang__)
#pragma clang attribute pop
#endif

namespace qv::cmd {

namespace {

constexpr size_t block_size = 1 << 20;
// The longest object read in memory; a longer one is read as a stream (no limit but the input's).
constexpr size_t element_limit = size_t{4} << 20;
// Room before a block's bytes (for the few bytes that hand the stream reader its place in the
// array) and after them (the end mark, and the 16-byte loads of the vector scans).
constexpr size_t front_room = 16, back_room = 64;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Whether a column's name is `key`: names are short, and a call to compare them costs more.
bool same(const std::string& name, std::string_view key) {
    if (name.size() != key.size()) return false;
    for (size_t i = 0; i < key.size(); ++i)
        if (name[i] != key[i]) return false;
    return true;
}

// The column each name of `names` is, or -1.
int column_of(const std::vector<std::string>& names, std::string_view name) {
    auto at = std::find(names.begin(), names.end(), name);
    return at == names.end() ? -1 : static_cast<int>(at - names.begin());
}

// The input's bytes a block at a time, in memory that can be handed on.
struct json_block {
    std::unique_ptr<char[]> memory;
    size_t capacity = 0;  // bytes a block may hold
    size_t at = 0, end = 0;
    bool ended = false, failed = false;

    char* data() const { return memory.get() + front_room; }
    void allocate(size_t n) {
        std::unique_ptr<char[]> more(new char[front_room + n + back_room]);
        if (end > at) std::memcpy(more.get() + front_room, data() + at, end - at);
        end -= at;
        at = 0;
        memory = std::move(more);
        capacity = n;
        std::memset(data() + end, 0, capacity - end + back_room);
    }
    // Moves the bytes from `at` to the front and reads more after them, first making the room
    // at most `limit` bytes when the bytes held fill it; false when nothing more was read.
    bool more(byte_source& in, size_t limit) {
        if (ended || failed) return false;
        if (at > 0) {
            std::memmove(data(), data() + at, end - at);
            end -= at;
            at = 0;
        }
        if (end == capacity) {
            if (capacity >= limit) return false;
            allocate(std::min(2 * capacity, limit));
        }
        // Filled whole, so that an object read again has all the room there is.
        const size_t had = end;
        while (end < capacity) {
            const long n = in.read(data() + end, capacity - end);
            if (n < 0) failed = true;
            if (n <= 0) {
                ended = true;
                break;
            }
            end += static_cast<size_t>(n);
        }
        data()[end] = '\0';
        return end > had;
    }
};

// The input as the stream RapidJSON's reader takes a character at a time, a block in memory,
// with the line of what was read counted only when asked for. It starts where the block it
// is handed has come to.
class json_input {
  public:
    using Ch = char;
    // From `back` bytes before the block's place (a stand-in put there) on, which is on `line`.
    json_input(byte_source& in, json_block&& from, size_t back, int line)
        : in_(in),
          memory_(std::move(from.memory)),
          buffer_(memory_.get()),
          at_(front_room + from.at - back),
          end_(front_room + from.end),
          counted_(at_),
          line_(line),
          ended_(from.ended),
          failed_(from.failed) {}

    __attribute__((always_inline)) Ch Peek() const { return at_ < end_ ? buffer_[at_] : '\0'; }
    __attribute__((always_inline)) Ch Take() {
        if (at_ >= end_) return '\0';
        const Ch c = buffer_[at_];
        if (++at_ == end_) fill();
        return c;
    }
    size_t Tell() const { return before_ + at_; }
    // Writing is for in-place parsing, which a stream does not do.
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    size_t PutEnd(Ch*) { return 0; }

    // The line of the last character read that is not a blank (a token's look-ahead is).
    int token_line() {
        size_t p = at_;
        while (p > 0 && blank(buffer_[p - 1])) --p;
        return line_to(p);
    }
    // The line of the character about to be read.
    int line() { return line_to(at_); }
    bool failed() const { return failed_; }

  private:
    int line_to(size_t p) {
        if (p > counted_)
            line_ += static_cast<int>(std::count(buffer_ + counted_, buffer_ + p, '\n'));
        else
            line_ -= static_cast<int>(std::count(buffer_ + p, buffer_ + counted_, '\n'));
        counted_ = p;
        return line_;
    }
    __attribute__((noinline)) bool fill() {
        line_to(end_);
        before_ += end_;
        counted_ = at_ = end_ = 0;
        if (ended_ || failed_) return false;
        const long n = in_.read(buffer_, block_size);
        if (n < 0) failed_ = true;
        if (n <= 0) {
            ended_ = true;
            return false;
        }
        end_ = static_cast<size_t>(n);
        return true;
    }
    byte_source& in_;
    std::unique_ptr<char[]> memory_;  // at least block_size bytes
    char* buffer_;
    size_t at_ = 0, end_ = 0;
    size_t before_ = 0;   // bytes of the blocks before this one
    size_t counted_ = 0;  // newlines of the block before this are in line_
    int line_ = 1;
    bool ended_ = false, failed_ = false;
};

// The SAX events of RapidJSON's reader: objects of the top-level array become rows. Numbers
// arrive as the text they were written in: no locale, no rounding. An object read in memory
// holds its refusals and its row until it is known whole (`held`), as a partly read one is read
// again.
struct json_reader {
    json_input* input = nullptr;  // null: an object in memory, on `element_line`
    const std::vector<std::string>& names;
    const row_sink& sink;
    const problem_sink& problems;
    int depth = 0;
    int column = -1;       // the column of the key just read; -1: unknown
    std::string key_name;  // the key just read when it is no column's
    std::vector<char> seen;
    // The values of the object being read: where the reader leaves them (an object read in
    // memory), or copied one after another into `arena` (`at` null: `from` is their place there).
    struct span {
        const char* at;
        size_t from, size;
    };
    std::string arena;
    std::vector<span> spans;
    std::vector<std::array<uint64_t, 2>> words;  // each name's first and last 8 bytes (of 8 or more)
    input_row current;
    bool in_object = false;     // depth 2 is an object of the top-level array
    bool whole = false;         // the object read last has every column
    bool nested_value = false;  // the object being read has a value that is an object or an array
    bool skip_value = false;    // the stand-in element that puts the stream reader in its place
    bool held = false;
    static constexpr int held_depth = 32;  // the deepest nesting read in memory
    int element_line = 1;
    std::vector<problem> kept;  // a held object's refusals

    json_reader(const std::vector<std::string>& n, const row_sink& r, const problem_sink& p)
        : names(n), sink(r), problems(p), seen(n.size()), spans(n.size()), words(n.size()) {
        for (size_t i = 0; i < n.size(); ++i)
            if (n[i].size() >= 8) {
                std::memcpy(&words[i][0], n[i].data(), 8);
                std::memcpy(&words[i][1], n[i].data() + n[i].size() - 8, 8);
            }
    }

    void refuse(problem&& p) {
        if (held)
            kept.push_back(std::move(p));
        else
            problems(std::move(p));
    }
    // The row of the object read last.
    void hand_on() {
        current.values.resize(names.size());
        for (size_t i = 0; i < names.size(); ++i)
            current.values[i] = {spans[i].at ? spans[i].at : arena.data() + spans[i].from, spans[i].size};
        sink(current);
    }
    // An object of the array in memory, starting on `line`, to be read (again).
    void begin_held(int line) {
        held = true;
        depth = 1;
        element_line = line;
        kept.clear();
        whole = false;
    }
    // The held object read whole: its refusals, then its row.
    void release() {
        for (problem& p : kept) problems(std::move(p));
        kept.clear();
        if (whole) hand_on();
    }

    // `copied`: the text is the reader's only while the event lasts.
    bool value(std::string_view text, bool copied = false) {
        if (depth == 1) {
            if (skip_value) {
                skip_value = false;
                return true;
            }
            return not_object();
        }
        if (depth != 2 || !in_object) return true;
        if (column >= 0) {
            if (copied) {
                spans[column] = {nullptr, arena.size(), text.size()};
                arena.append(text);
            } else {
                spans[column] = {text.data(), 0, text.size()};
            }
            seen[column] = true;
        }
        return true;
    }
    // `ahead`: the element is the character about to be read (an object's or an array's
    // start, which the reader announces before it takes it), else it was just read.
    bool not_object(bool ahead = false) {
        refuse({ahead ? input->line() : input->token_line(), "", "not an object"});
        return true;
    }
    bool nested() {
        if (depth != 2 || !in_object) return true;
        refuse({current.line, column >= 0 ? names[column] : key_name, "not a text or a number"});
        if (column >= 0) seen[column] = true;
        // The column has no value: the row is not checked further (it would be checked with
        // whatever an earlier object left there).
        nested_value = true;
        return true;
    }

    bool Null() { return value(""); }
    bool Bool(bool) { return depth == 2 ? nested() : value(""); }
    bool Int(int) { return true; }  // numbers come as RawNumber
    bool Uint(unsigned) { return true; }
    bool Int64(int64_t) { return true; }
    bool Uint64(uint64_t) { return true; }
    bool Double(double) { return true; }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool copy) { return value({text, length}, copy); }
    bool String(const char* text, rapidjson::SizeType length, bool copy) { return value({text, length}, copy); }
    // Whether column `i` is named by the `n` bytes at `text`: a name of 8 to 16 bytes is
    // compared as its first and last 8, read from the text's own bytes only (the reader has
    // just written the byte after them, which a wider read would wait for).
    bool same_words(size_t i, const char* text, size_t n) const {
        if (n < 8 || n > 16 || names[i].size() != n) return same(names[i], {text, n});
        uint64_t first, last;
        std::memcpy(&first, text, sizeof first);
        std::memcpy(&last, text + n - 8, sizeof last);
        return first == words[i][0] && last == words[i][1];
    }
    bool Key(const char* text, rapidjson::SizeType length, bool copy) {
        if (depth != 2 || !in_object) return true;
        const std::string_view key(text, length);
        // Objects mostly name their members in one order: the column after the last is tried first.
        const size_t next = static_cast<size_t>(column + 1);
        const bool expected = next < names.size() && (copy ? same(names[next], key) : same_words(next, text, length));
        column = expected ? static_cast<int>(next) : column_of(names, key);
        if (column < 0) {
            key_name.assign(key);
            refuse({current.line, key_name, "unknown column"});
        } else if (seen[column]) {
            refuse({current.line, names[column], "named twice"});
        }
        return true;
    }
    bool StartObject() {
        if (held && depth >= held_depth) return false;
        if (depth == 2) nested();
        if (++depth == 2) {
            in_object = true;
            column = -1;
            current.line = input ? input->line() : element_line;  // the brace, not yet taken
            arena.clear();
            std::fill(seen.begin(), seen.end(), 0);
            nested_value = false;
        }
        return true;
    }
    bool EndObject(rapidjson::SizeType) {
        if (depth-- != 2 || !in_object) return true;
        in_object = false;
        whole = !nested_value;
        for (size_t i = 0; i < names.size(); ++i)
            if (!seen[i]) {
                refuse({current.line, names[i], "missing"});
                whole = false;
            }
        if (whole && !held) hand_on();
        return true;
    }
    bool StartArray() {
        if (held && depth >= held_depth) return false;
        if (depth == 0) {
            ++depth;
            return true;
        }
        if (depth == 1)
            not_object(true);
        else
            nested();
        ++depth;
        return true;
    }
    bool EndArray(rapidjson::SizeType) {
        --depth;
        return true;
    }
};

// Whether RapidJSON's vector scans may read the byte: printable ASCII and the blanks. They
// take a control character from 0x1A to 0x1F in a text as one of its characters (1.1's mask
// ends at 0x19), and the bytes that are not ASCII are for the encoding's check to see.
bool plain(unsigned char c) { return (c >= 0x20 && c < 0x80) || c == '\n' || c == '\r' || c == '\t'; }

// The first byte at or after `from` that is not plain, or `to`.
size_t first_unusual(const char* data, size_t from, size_t to) {
    constexpr uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    size_t i = from;
    for (; i + 8 <= to; i += 8) {
        uint64_t w;
        std::memcpy(&w, data + i, sizeof w);
        // A byte from 0x80, or below 0x20, looked at one by one.
        if (((w | ((w - 0x20 * ones) & ~w)) & highs) == 0) continue;
        for (size_t k = i; k < i + 8; ++k)
            if (!plain(static_cast<unsigned char>(data[k]))) return k;
    }
    while (i < to && plain(static_cast<unsigned char>(data[i]))) ++i;
    return i;
}

class json_source : public row_source {
  public:
    json_source(byte_source& in, bool in_memory) : in_(in), in_memory_(in_memory) {}
    // Read on from `place` in the array, the input starting there on `line`.
    json_source(byte_source& in, json_place place, int line)
        : in_(in), in_memory_(true), resumed_(true), place_(place), line_(line) {}
    void read(const std::vector<std::string>& names, const row_sink& sink, const problem_sink& problems) override;

  private:
    // The line of byte `p` of the block (never before the last asked for).
    int line_at(size_t p) {
        const char* d = b_.data();
        for (const char* at = d + counted_; (at = static_cast<const char*>(std::memchr(at, '\n', d + p - at)));) {
            ++line_;
            ++at;
        }
        counted_ = p;
        return line_;
    }
    // More bytes after those from the block's place on (see json_block::more).
    bool refill(size_t limit) {
        line_at(b_.at);
        const bool got = b_.more(in_, limit);
        counted_ = plain_to_ = b_.at;
        if (in_memory_) {
            if (copy_size_ < b_.capacity) {
                copy_.reset(new char[b_.capacity + back_room]);
                copy_size_ = b_.capacity;
            }
            std::memcpy(copy_.get(), b_.data(), b_.end);
            std::memset(copy_.get() + b_.end, 0, back_room);
        }
        return got;
    }
    // The block's next byte that is not a blank, reading on as needed; 0 at the end.
    char next_token() {
        for (;;) {
            while (b_.at < b_.end && blank(b_.data()[b_.at])) ++b_.at;
            if (b_.at < b_.end) return b_.data()[b_.at];
            if (!refill(b_.capacity)) return 0;
        }
    }
    // Reads the object at the block's place `at` in memory; false when it must go to the stream.
    bool read_object(json_reader& r, rapidjson::Reader& reader);
    // The rest from the block's place on through the stream reader, its place in the array
    // given by `stand_in` ("[": at the start, "[0 ": after an element, "[0,": after a comma).
    void read_rest(json_reader& r, rapidjson::Reader& reader, const char* stand_in, const problem_sink& problems);
    // The array's elements from the block's place on, which is `at` in the array.
    void read_elements(json_reader& r, rapidjson::Reader& reader, json_place at, const problem_sink& problems);

    byte_source& in_;
    bool in_memory_;
    bool resumed_ = false;
    json_place place_ = json_place::opened;
    json_block b_;
    size_t counted_ = 0;  // newlines of the block before this are in line_
    int line_ = 1;
    size_t plain_to_ = 0;  // the block is plain up to here (from where it was last looked at)
    // The block's bytes again, for RapidJSON to read in place (it writes over each text it reads):
    // the block keeps them as they were, for an object read again.
    std::unique_ptr<char[]> copy_;
    size_t copy_size_ = 0;
};

bool json_source::read_object(json_reader& r, rapidjson::Reader& reader) {
    // RapidJSON's recursive reader, the quicker: the reader stops it past a few levels of nesting.
    constexpr unsigned flags =
        rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseInsituFlag;
    for (;;) {
        const size_t start = b_.at;
        const int line = line_at(start);
        r.begin_held(line);
        rapidjson::InsituStringStream s(copy_.get() + start);
        rapidjson::ParseResult result = reader.Parse<flags>(s, r);
        size_t end = static_cast<size_t>(s.src_ - copy_.get());
        if (!result.IsError()) {
            // An object of plain bytes is taken as read; one with any other is read again by
            // the reader that checks every byte.
            if (plain_to_ < start) plain_to_ = start;
            if (plain_to_ < end) plain_to_ = first_unusual(b_.data(), plain_to_, b_.end);
            if (plain_to_ < end) {
                r.begin_held(line);
                std::memcpy(copy_.get() + start, b_.data() + start, end - start);
                rapidjson::InsituStringStream again(copy_.get() + start);
                result = reader.Parse<flags | rapidjson::kParseValidateEncodingFlag>(again, r);
                end = static_cast<size_t>(again.src_ - copy_.get());
            }
        }
        if (!result.IsError()) {
            r.held = false;
            r.release();
            b_.at = end;
            return true;
        }
        r.held = false;
        r.kept.clear();
        // An object that runs past the bytes in memory is read again with more.
        if (result.Code() == rapidjson::kParseErrorTermination || b_.end - (start + result.Offset()) >= 64 ||
            b_.ended || b_.failed)
            return false;
        if (!refill(element_limit)) return false;
    }
}

void json_source::read_rest(json_reader& r, rapidjson::Reader& reader, const char* stand_in,
                            const problem_sink& problems) {
    const size_t n = std::strlen(stand_in);
    const int line = line_at(b_.at);
    // The stand-in goes just before the place, over bytes already read or the room before them.
    std::memcpy(b_.memory.get() + front_room + b_.at - n, stand_in, n);
    r.depth = 0;
    r.held = false;
    r.skip_value = n > 1;
    copy_.reset();  // the stream reader reads the block itself
    copy_size_ = 0;
    json_input input(in_, std::move(b_), n, line);
    r.input = &input;
    constexpr unsigned flags =
        rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseValidateEncodingFlag;
    const rapidjson::ParseResult result = reader.Parse<flags>(input, r);
    if (input.failed())
        problems({input.line(), "", "cannot be read: " + in_.error()});
    else if (result.IsError())
        problems({input.line(), "", std::string("not JSON: ") + rapidjson::GetParseError_En(result.Code())});
}

void json_source::read(const std::vector<std::string>& names, const row_sink& sink, const problem_sink& problems) {
    b_.allocate(block_size);
    refill(block_size);
    if (resumed_) {
        json_reader r(names, sink, problems);
        rapidjson::Reader reader;
        return read_elements(r, reader, place_, problems);
    }
    if (b_.end >= 3 && std::memcmp(b_.data(), "\xEF\xBB\xBF", 3) == 0) b_.at = 3;
    if (next_token() != '[') {
        const int line = line_at(b_.at);
        if (b_.failed)
            problems({line, "", "cannot be read: " + in_.error()});
        else
            problems({line, "", "not a JSON array of objects"});
        return;
    }
    json_reader r(names, sink, problems);
    rapidjson::Reader reader;
    ++b_.at;  // the '['
    if (!in_memory_) return read_rest(r, reader, "[", problems);
    read_elements(r, reader, json_place::opened, problems);
}

void json_source::read_elements(json_reader& r, rapidjson::Reader& reader, json_place at,
                                const problem_sink& problems) {
    // The stand-in that tells the stream reader where the array's reading has come to.
    // (The blank ends the stand-in number: "0e" or "0." would read on into the input.)
    static const char* const stand_in[] = {"[", "[0 ", "[0,"};
    for (;;) {
        const char c = next_token();
        if (c == '{' && at != json_place::after_element) {
            if (!read_object(r, reader)) return read_rest(r, reader, stand_in[static_cast<int>(at)], problems);
            at = json_place::after_element;
        } else if (c == ',' && at == json_place::after_element) {
            ++b_.at;
            at = json_place::after_comma;
        } else {
            return read_rest(r, reader, stand_in[static_cast<int>(at)], problems);
        }
    }
}

}  // namespace

// The objects of one piece, read in memory as json_source::read_object reads them; anything
// else ends the piece.
struct json_piece_reader::state {
    row_sink rows;
    problem_sink refusals;
    const row_sink* to_rows = nullptr;
    const problem_sink* to_refusals = nullptr;
    json_reader r;
    rapidjson::Reader reader;
    std::unique_ptr<char[]> copy;  // the bytes again, for RapidJSON to read in place
    size_t copy_size = 0;

    explicit state(const std::vector<std::string>& names)
        : rows([this](input_row& row) { (*to_rows)(row); }),
          refusals([this](problem&& p) { (*to_refusals)(std::move(p)); }),
          r(names, rows, refusals) {}

    // The object at `start`, on `line`: where it ends, or 0 when only the reader in order reads it.
    size_t object(const char* bytes, size_t n, size_t start, int line) {
        constexpr unsigned flags =
            rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseInsituFlag;
        r.begin_held(line);
        rapidjson::InsituStringStream s(copy.get() + start);
        rapidjson::ParseResult result = reader.Parse<flags>(s, r);
        size_t end = static_cast<size_t>(s.src_ - copy.get());
        if (!result.IsError() && first_unusual(bytes, start, end) < end) {
            r.begin_held(line);
            std::memcpy(copy.get() + start, bytes + start, end - start);
            rapidjson::InsituStringStream again(copy.get() + start);
            result = reader.Parse<flags | rapidjson::kParseValidateEncodingFlag>(again, r);
            end = static_cast<size_t>(again.src_ - copy.get());
        }
        r.held = false;
        if (result.IsError() || end > n) {
            r.kept.clear();
            return 0;
        }
        r.release();
        return end;
    }
};

json_piece_reader::json_piece_reader(const std::vector<std::string>& names) : s_(std::make_unique<state>(names)) {}

json_piece_reader::~json_piece_reader() = default;

json_piece_reader::outcome json_piece_reader::read(const char* bytes, size_t n, bool first, size_t start, size_t limit,
                                                   const row_sink& rows, const problem_sink& refusals) {
    outcome o;
    s_->to_rows = &rows;
    s_->to_refusals = &refusals;
    size_t at = start;
    size_t line_start = start;  // of the line being read
    json_place place = json_place::opened;
    if (!first) {
        // A line that begins with an object (no raw newline is inside a sound text).
        for (size_t p = std::max<size_t>(start, 1);;) {
            const void* nl = std::memchr(bytes + p - 1, '\n', n - (p - 1));
            if (!nl) {
                o.begin = o.end = std::string::npos;
                return o;
            }
            p = static_cast<size_t>(static_cast<const char*>(nl) - bytes) + 1;
            size_t q = p;
            while (q < n && (bytes[q] == ' ' || bytes[q] == '\t' || bytes[q] == '\r')) ++q;
            if (q < n && bytes[q] == '{') {
                line_start = p;
                at = q;
                break;
            }
            if (q >= n) {
                o.begin = o.end = std::string::npos;
                return o;
            }
            p = q + 1;
        }
        place = json_place::after_comma;
    }
    o.begin = at;
    if (s_->copy_size < n) {
        s_->copy.reset(new char[n + back_room]);
        s_->copy_size = n;
    }
    std::memcpy(s_->copy.get(), bytes, n);
    std::memset(s_->copy.get() + n, 0, back_room);
    int lines = 0;
    for (;;) {
        while (at < n && blank(bytes[at])) {
            if (bytes[at] == '\n') {
                ++lines;
                line_start = at + 1;
            }
            ++at;
        }
        o.end = at;
        o.lines = lines;
        o.place = place;
        if (at >= n) return o;
        const char c = bytes[at];
        if (c == '{' && place != json_place::after_element) {
            if (line_start >= limit) {
                o.stopped = false;
                return o;
            }
            const size_t end = s_->object(bytes, n, at, lines);
            if (end == 0) return o;
            lines += static_cast<int>(std::count(bytes + at, bytes + end, '\n'));
            if (const void* nl = memrchr(bytes + at, '\n', end - at))
                line_start = static_cast<size_t>(static_cast<const char*>(nl) - bytes) + 1;
            at = end;
            place = json_place::after_element;
        } else if (c == ',' && place == json_place::after_element) {
            ++at;
            place = json_place::after_comma;
        } else {
            return o;
        }
    }
}

bool json_opening(int fd, off_t& offset, int& line) {
    std::string start(64 << 10, '\0');
    const ssize_t n = pread(fd, start.data(), start.size(), 0);
    if (n <= 0) return false;
    start.resize(static_cast<size_t>(n));
    size_t at = start.size() >= 3 && start.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (at < start.size() && blank(start[at])) ++at;
    if (at >= start.size() || start[at] != '[') return false;
    offset = static_cast<off_t>(at + 1);
    line = 1 + static_cast<int>(std::count(start.begin(), start.begin() + static_cast<long>(at), '\n'));
    return true;
}

std::unique_ptr<row_source> resumed_json_source(byte_source& in, json_place place, int line) {
    return std::make_unique<json_source>(in, place, line);
}

std::unique_ptr<row_source> make_json_source(byte_source& in, bool in_memory) {
    return std::make_unique<json_source>(in, in_memory);
}

}  // namespace qv::cmd
