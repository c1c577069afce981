/*
 * Reads, lists, repairs and sets aside files under app_settings.root, with path_of turning
 * relative names into full paths. The readers differ on a missing file: size_of and read take it
 * as empty and succeed, while read_blocks, read_range and read_at return false. A repair through
 * replace_keeping commits an unchanged copy under a free .bak name before the fixed copy goes over
 * the original. The last functions work on whole directories: the new tree a restore left beside
 * the root, and a scratch root.
 */
#include "store/root_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "store/paths.h"
#include "store/record_io.h"
#include "store/root_swap.h"
#include "store/safe_file.h"
#include "store/settings.h"
#include "store/staged_file.h"

namespace qv::root_files {

namespace {

namespace fsys = std::filesystem;

std::string path_of(const std::string& relative) {
    return relative.empty() ? app_settings.root : app_settings.root + "/" + relative;
}

// A name beside `path` that is not taken: NAME.bak, NAME.bak.2, ...
std::string free_bak(const std::string& path) {
    // The first candidate has no number, so counting starts at 2: with X.bak and X.bak.2 present
    // the answer is X.bak.3. Nothing is created here.
    std::string bak = path + ".bak";
    for (int n = 2; fsys::exists(bak); ++n) bak = path + ".bak." + std::to_string(n);
    return bak;
}

// Streams the file at `path` through `fix` into a staged copy at `to`, committed at `step`.
bool copy_through(const std::string& path, const std::string& to, size_t record_size, const char* step,
                  const std::function<size_t(char*, size_t)>& fix) {
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    staged_file out;
    bool ok = out.open(to, true);
    // Rounded down to whole records, so a full block never ends inside one: a record_size of 1000
    // gives 1048 records, 1048000 bytes. It must lie between 1 and 1 MiB, as zero would divide by
    // zero and more would leave the block empty.
    std::vector<char> block((size_t{1} << 20) / record_size * record_size);
    size_t n;
    while (ok && (n = std::fread(block.data(), 1, block.size(), in)) > 0)
        ok = out.write(block.data(), fix(block.data(), n));
    // A read error ends the loop just as the end of the file does; without this test a partly read
    // file would be committed.
    ok = ok && !std::ferror(in);
    std::fclose(in);
    return ok && out.commit(step);
}

// The path must begin with the root and go on past it: the +1 drops the slash, so under "/d" the
// path "/d/purch/5.PUR" gives "purch/5.PUR".
std::string relative_to_root(const std::string& path) { return path.substr(app_settings.root.size() + 1); }

}  // namespace

const char* counter_file() { return postart_dat; }
const char* commit_file() { return po_commit_dat; }
std::string po_file(float number) { return relative_to_root(po_path(number)); }

bool is_directory(const std::string& relative) {
    struct stat st;
    return stat(path_of(relative).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& relative) { return fsys::exists(path_of(relative)); }

bool size_of(const std::string& relative, long& size, bool& missing) {
    size = 0;
    missing = false;
    FILE* f = std::fopen(path_of(relative).c_str(), "rb");
    if (!f) {
        missing = errno == ENOENT;
        return missing;
    }
    struct stat st;
    const bool ok = fstat(fileno(f), &st) == 0;
    // fclose may change errno, and the caller needs the reason fstat gave.
    const int error = errno;
    std::fclose(f);
    errno = error;
    if (ok) size = static_cast<long>(st.st_size);
    return ok;
}

bool read(const std::string& relative, std::string& bytes) {
    bytes.clear();
    FILE* f = std::fopen(path_of(relative).c_str(), "rb");
    if (!f) return errno == ENOENT;
    char buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool read_blocks(const std::string& relative, size_t block_bytes, size_t slack,
                 const std::function<void(char* block, size_t size)>& take) {
    FILE* f = std::fopen(path_of(relative).c_str(), "rb");
    if (!f) return false;
    // The slack bytes are allocated but not filled or counted in the size given to `take`.
    const std::unique_ptr<char[]> block(new char[block_bytes + slack]);
    size_t got;
    while ((got = std::fread(block.get(), 1, block_bytes, f)) > 0) take(block.get(), got);
    std::fclose(f);
    return true;
}

bool read_range(const std::string& relative, size_t offset, size_t size, char* block, size_t block_bytes,
                const std::function<void(char* block, size_t size)>& take) {
    const int fd = open(path_of(relative).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = true;
    for (size_t done = 0; ok && done < size;) {
        // With size 10 and block_bytes 4 the blocks are 4, 4 and 2 bytes.
        const size_t want = std::min(block_bytes, size - done);
        size_t got = 0;
        while (got < want) {
            // pread carries its own offset and may return less than asked, so the loop goes on
            // until the block is full. Threads need a `block` each.
            const ssize_t n = pread(fd, block + got, want - got, static_cast<off_t>(offset + done + got));
            if (n < 0 && errno == EINTR) continue;
            // Zero is the end of the file and leaves the result true; a negative count is an
            // error. Bytes already read still reach `take` in both cases.
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            got += static_cast<size_t>(n);
        }
        if (got) take(block, got);
        if (got < want) break;
        done += got;
    }
    const int error = errno;
    close(fd);
    errno = error;
    return ok;
}

bool read_at(const std::string& relative, size_t offset, size_t size, char* into) {
    FILE* f = std::fopen(path_of(relative).c_str(), "rb");
    if (!f) return false;
    // One item of `size` bytes is asked for, so a short read counts as failure, and so does a size
    // of 0.
    const bool ok = std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0 && std::fread(into, size, 1, f) == 1;
    std::fclose(f);
    return ok;
}

bool list(const std::string& relative, std::vector<entry>& entries, std::string& error) {
    entries.clear();
    std::error_code ec;
    for (const auto& e : fsys::directory_iterator(path_of(relative), ec)) {
        std::error_code type_ec;
        // An entry whose type cannot be told is listed as not regular instead of failing the whole
        // list.
        entries.push_back({e.path().filename().string(), e.is_regular_file(type_ec)});
    }
    if (ec) {
        error = ec.message();
        return false;
    }
    std::sort(entries.begin(), entries.end(), [](const entry& a, const entry& b) { return a.name < b.name; });
    return true;
}

bool replace_keeping(const std::string& relative, size_t record_size, const std::function<size_t(char*, size_t)>& fix,
                     std::string& kept) {
    const std::string path = path_of(relative);
    kept = free_bak(path);
    // The && keeps the order: the original is not touched unless the kept copy was committed.
    const bool ok = copy_through(path, kept, record_size, "repair.kept", [](char*, size_t n) { return n; }) &&
                    copy_through(path, path, record_size, "repair", fix);
    kept = relative_to_root(kept);
    return ok;
}

bool set_aside(const std::string& relative, std::string& kept) {
    const std::string path = path_of(relative);
    const std::string bak = free_bak(path);
    kept = relative_to_root(bak);
    return rename_file(path.c_str(), bak.c_str()) && sync_directory_of(path);
}

std::string restore_leftover() {
    const std::string place = swap_place(app_settings.root);
    const std::string fresh = fresh_tree_of(place);
    std::error_code ec;
    // With a journal present the tree belongs to a swap that finish_root_swap settles, so it is
    // not reported as a leftover.
    if (!fsys::exists(fsys::symlink_status(fresh, ec)) || fsys::exists(swap_journal_of(place), ec)) return "";
    return fresh;
}

bool remove_restore_leftover(const std::string& path, std::string& error) {
    std::error_code ec;
    fsys::remove_all(path, ec);
    if (ec) error = ec.message();
    return !ec;
}

void remove_scratch_root(const std::string& root) {
    std::error_code ec;
    // The parent goes, not just `root`: "/tmp/x/root" removes all of "/tmp/x".
    fsys::remove_all(fsys::path(root).parent_path(), ec);
}

}  // namespace qv::root_files
