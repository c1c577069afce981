#pragma once
// A large CSV or JSON import read in pieces: past its header or the array's opening, the file is cut at fixed offsets,
// and several threads each read the rows that start in one piece and check their members, while the calling thread
// concludes the pieces in order (keys, references, refusals). A piece is used only where it joins the one before; from
// the first row a piece cannot read (a quoted field over several lines, a CR, a stray quote, anything libcsv reads; in
// JSON anything but objects and commas, an object RapidJSON refuses, or one not on a line of its own) or the first
// piece that does not join, the rest is read in order, so the refusals, their lines and the records are those of the
// reader in order, whatever the input.
#include <sys/types.h>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "commands/csv_pieces.h"
#include "commands/import_check.h"
#include "commands/json_pieces.h"

namespace qv::cmd {

struct piece_options {
    size_t piece = 256 << 10;  // a piece's nominal size
    unsigned threads = 0;      // the readers; 0: one a processor this process may run on, up to 8
};

class row_pieces {
  public:
    // Reads the CSV or JSON at `fd` (a regular file) for `checker`, which has been told how to
    // read (read_as) and may meanwhile be given the keys on file.
    row_pieces(int fd, table_format format, const csv_dialect& dialect, const std::vector<std::string>& names,
               import_checker& checker, const piece_options& options = {});
    ~row_pieces();
    row_pieces(const row_pieces&) = delete;
    row_pieces& operator=(const row_pieces&) = delete;

    // Starts the readers; false, with nothing read or said, when this input is not read in
    // pieces (not UTF-8, a header that is not one plain line matching the columns, no array,
    // a single processor, no thread to be had): it is then read as check_rows reads it.
    bool start();
    // Every row checked, as check_rows would check them in order: its refusals and the
    // source's to `problems` in the order of the lines, each accepted record to `accept`.
    // Returns early, with nothing more said, once a stopping signal is caught.
    void finish(const problem_sink& problems, const import_checker::record_sink& accept);

    struct piece;

  private:
    void read_pieces();
    void read_piece(size_t k, piece& p, char* buffer, import_checker::scratch& s, json_piece_reader* json);
    void halt();

    int fd_;
    table_format format_;
    csv_dialect dialect_;
    const std::vector<std::string>& names_;
    import_checker& checker_;
    piece_options options_;
    csv_resume opening_;  // JSON: only its offset and line
    size_t pieces_ = 0;   // how many pieces the rows past the header make
    std::vector<std::thread> readers_;
    std::vector<std::unique_ptr<piece>> slots_;  // piece k in slot k % size
    std::mutex mutex_;
    std::condition_variable read_;  // a piece was read (or the readers failed): for the calling thread
    size_t next_ = 0;               // the next piece to read
    bool halted_ = false;
    std::exception_ptr failure_;
};

}  // namespace qv::cmd
