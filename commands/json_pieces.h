#pragma once
// What reading a JSON array in pieces on several threads (row_pieces.h) needs of the JSON
// reader: its opening, the objects of a piece read as the reader in order reads them, and a
// reader in order that begins at any element.
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "commands/table_io.h"

namespace qv::cmd {

// Where the reading of the array has come to: its start, after an element, after a comma.
enum class json_place { opened, after_element, after_comma };

// The byte after the opening '[' of the JSON array at `fd`, and its line; false (nothing
// said) when the reader in order is to read it from its start.
bool json_opening(int fd, off_t& offset, int& line);

// Reads the objects of pieces of an array, one piece at a time, on one thread.
class json_piece_reader {
  public:
    explicit json_piece_reader(const std::vector<std::string>& names);
    ~json_piece_reader();
    json_piece_reader(const json_piece_reader&) = delete;
    json_piece_reader& operator=(const json_piece_reader&) = delete;

    struct outcome {
        size_t begin = 0, end = 0;                   // where its first object is (npos: none found), where it ends
        int lines = 0;                               // the line ends between the two
        json_place place = json_place::after_comma;  // at the end
        bool stopped = true;                         // it ends at something only the reader in order reads
    };
    // The objects of the `n` bytes at `bytes`, from `start` on: in place `opened` there when `first`, else from the
    // first line at or after `start` that begins with an object. Objects are read while their line starts before
    // `limit`; each row (numbered by its line from the piece's first, 0) to `rows`, each refusal to `refusals`.
    outcome read(const char* bytes, size_t n, bool first, size_t start, size_t limit, const row_sink& rows,
                 const problem_sink& refusals);

  private:
    struct state;
    std::unique_ptr<state> s_;
};

// The rows of a JSON array read on from a place in it (`in` starting there, on `line`) as the
// reader in order reads them.
std::unique_ptr<row_source> resumed_json_source(byte_source& in, json_place place, int line);

}  // namespace qv::cmd
