#pragma once
// A file written beside its final name and renamed over it only when complete, for commands
// that must report every failure rather than end the program: every write, sync and rename
// passes the fault seam (fault.h), and the temporary is removed on every failure.
#include <cstdio>
#include <string>

namespace qv {

class staged_file {
  public:
    staged_file() = default;
    staged_file(const staged_file&) = delete;
    staged_file& operator=(const staged_file&) = delete;
    // Removes the temporary when the file was never committed.
    ~staged_file();

    // Creates the temporary beside `final_path`. `owned`: the caller holds the data root's
    // lock, and the temporary is FINAL.new (the name check sets aside when a kill leaves
    // one); otherwise it is a fresh FINAL.new-XXXXXX. It takes the final file's permissions,
    // or 0666 less the umask for a new one. False with errno set.
    bool open(const std::string& final_path, bool owned);

    FILE* stream() const { return out_; }
    const std::string& temp_path() const { return temp_; }
    const std::string& final_path() const { return final_; }

    // Appends bytes through the fault seam; false once any write failed.
    bool write(const void* data, size_t size);

    // Syncs and closes the temporary, renames it over the final name and syncs the directory.
    // `step` names the fault seam's stop points: STEP.written before the rename, STEP.renamed
    // after it. False with errno set; the temporary is then gone and the final file is as
    // before, unless renamed() says the rename was made (only the directory sync failed).
    bool commit(const char* step);
    bool renamed() const { return renamed_; }

    // Removes the temporary (safe to call from a normal path at any time, and twice).
    void abandon();

  private:
    FILE* out_ = nullptr;
    std::string temp_, final_;
    bool renamed_ = false;
    bool failed_ = false;
    int error_ = 0;  // the errno of the failed write
};

}  // namespace qv
