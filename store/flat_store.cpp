// The flat-file store: the storage interface over the data root's files, through the record
// protocols (protocols.h), the commit records (po_commit.h, print_commit.h) and the file
// layer that every call passes the fault seam in (record_io.h).
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <type_traits>
#include <unordered_set>

#include "store/fatal.h"
#include "store/fault.h"
#include "store/files.h"
#include "store/globals.h"
#include "store/mail_files.h"
#include "store/paths.h"
#include "store/po_commit.h"
#include "store/print_commit.h"
#include "store/protocols.h"
#include "store/record_io.h"
#include "store/record_type.h"
#include "store/safe_file.h"
#include "store/staged_file.h"
#include "store/storage.h"

namespace qv {

namespace {

const record_file& file_of(record_set set) {
    static const record_file* const files[] = {&categor_file, &vendor_file, &shipaddr_file, &invitems_file,
                                               &orderitm_file};
    return *files[static_cast<int>(set)];
}

// text_matches with the key's length and first bytes worked out once: up to eight bytes of
// the key are compared as one word first (a scan's blocks have room behind their last record
// for the load).
struct key_matcher {
    explicit key_matcher(const record_key& k) : key(k) {
        if (key.size == 0) return;
        length = strnlen(key.text, key.size);
        const size_t head = length < 8 ? length : 8;
        std::memcpy(&key_head, key.text, head);
        mask = head == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * head)) - 1;
    }
    // The record at `record` (raw bytes); for a position, the next record in file order.
    bool operator()(const char* record) {
        if (key.size == 0) return ++position == key.position;
        // A text longer than the member can hold matches none.
        if (length >= key.size) return false;
        const char* text = record + key.offset;
        uint64_t text_head;
        std::memcpy(&text_head, text, 8);
        if ((text_head & mask) != key_head) return false;
        // A text filling its member is cut at its last byte when read.
        return std::memcmp(text, key.text, length) == 0 && (length == key.size - 1u || text[length] == '\0');
    }

    const record_key& key;
    size_t length = 0;
    uint64_t key_head = 0, mask = 0;
    int position = 0;
};

// The scan that stops at the first record `key` means, with the outcome of a whole scan when
// none does (the last record in `into`); a text key is compared where it lies in the block,
// its first word first, with everything about the key held outside the loop.
template <class R>
bool scan_for_key(FILE* f, R& into, const record_key& key) {
    R last;
    bool seen = false;
    key_matcher matches(key);
    const size_t offset = key.offset, length = matches.length;
    const uint64_t key_head = matches.key_head, mask = matches.mask;
    const bool by_text = key.size != 0, any = !by_text || length < key.size;
    const bool whole_member = length + 1 == key.size;
    const char* const text_key = key.text;
    const bool stopped = scan_detail::scan_blocks(f, last, [&](const R* block, size_t count) {
        seen = true;
        if (!any) return count;
        for (size_t i = 0; i < count; ++i) {
            const char* record = reinterpret_cast<const char*>(&block[i]);
            bool match;
            if (by_text) {
                const char* text = record + offset;
                uint64_t text_head;
                std::memcpy(&text_head, text, 8);
                if ((text_head & mask) != key_head) continue;
                match = std::memcmp(text, text_key, length) == 0 && (whole_member || text[length] == '\0');
            } else {
                match = matches(record);
            }
            if (match) {
                deliver_record(block[i], into);
                return i;
            }
        }
        return count;
    });
    if (!stopped && seen) deliver_record(last, into);
    return stopped;
}

// The test a delete or a rewrite puts to each record it reads into `scratch` (a screen's
// buffer), through a copy with room behind it for the word load of the match.
struct key_test {
    key_matcher matches;
    const void* scratch;
    size_t record_bytes;
    bool matched = false;
    bool operator()() {
        char padded[sizeof(ship_to) + 8] = {};  // the largest record
        std::memcpy(padded, scratch, record_bytes);
        const bool match = matches(padded);
        matched = matched || match;
        return match;
    }
};

// The whole file as it is on disk; false when it could not be read to the end.
bool read_whole(FILE* f, std::string& bytes) {
    if (std::fseek(f, 0, SEEK_END) != 0) return false;
    long size = std::ftell(f);
    if (size < 0) return false;
    bytes.resize(static_cast<size_t>(size));
    std::rewind(f);
    return read_block(bytes.data(), 1, bytes.size(), f) == bytes.size();
}

// PORDERS.IDX through its long-lived stream while the files are open; otherwise, and for
// NEWPURCH.IDX, the list's file opened for the read.
bool read_list_file(po_list list, std::vector<float>& numbers) {
    numbers.clear();
    if (list == po_list::printed && purchos) {
        std::rewind(purchos);
        for (float n; read_value(purchos, &n, sizeof n);) numbers.push_back(n);
        return true;
    }
    const bool printed = list == po_list::printed;
    npo = open_file(data_path(printed ? porders_idx : newpurch_idx).c_str(), "rb");
    if (!npo) return errno == ENOENT;
    for (float n; read_value(npo, &n, sizeof n);) numbers.push_back(n);
    // A file that cannot be read (a directory in its place) cannot be emptied afterwards.
    const bool unreadable = std::ferror(npo);
    close_or_end(npo, printed ? "PORDERS.IDX" : "NEWPURCH.IDX", 27);
    return !unreadable;
}

// The whole of an open file into `bytes`, read through the fault seam; false with errno.
bool read_rest(FILE* f, std::string& bytes) {
    bytes.clear();
    char buffer[1 << 16];
    for (size_t n; (n = read_block(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    return !std::ferror(f);
}

// A set rewritten beside its data file, for a command holding the lock.
class flat_staged_set final : public staged_set {
  public:
    explicit flat_staged_set(const std::string& path) : place_(path), temp_(path + ".new") {
        begun_ = out_.open(path, true);
        error_ = errno;
    }
    bool begun() const override {
        errno = error_;
        return begun_;
    }
    const std::string& temp_place() const override { return temp_; }
    const std::string& place() const override { return place_; }
    bool write(const void* bytes, size_t size) override { return out_.write(bytes, size); }
    bool commit(const char* step) override { return out_.commit(step); }
    bool renamed() const override { return out_.renamed(); }

  private:
    staged_file out_;
    std::string place_, temp_;
    bool begun_ = false;
    int error_ = 0;
};

class flat_store final : public storage {
  public:
    void open() override { open_files(); }
    void close() override { close_files(); }
    void close_quietly() override { close_files_quietly(); }

    bool scan(record_set set, block_visit visit) override {
        return with_type(set, [&]<class R>(std::type_identity<R>) {
            R last;
            return scan_detail::scan_blocks(*file_of(set).stream, last,
                                            [&](const R* block, size_t count) { return visit(block, count); });
        });
    }

    bool find(record_set set, const record_key& key, void* into) override {
        return with_type(set, [&]<class R>(std::type_identity<R>) {
            return scan_for_key(*file_of(set).stream, *static_cast<R*>(into), key);
        });
    }

    long count(record_set set) override {
        FILE* f = *file_of(set).stream;
        std::fseek(f, 0, SEEK_END);
        const long size = std::ftell(f);
        return size > 0 ? size / static_cast<long>(record_size(set)) : 0;
    }

    std::unique_ptr<lent_records> lend(record_set set) override {
        struct mapped : lent_records {
            size_t size = 0;
            ~mapped() override { unmap_records(records, size, count); }
        };
        auto lent = std::make_unique<mapped>();
        lent->size = record_size(set);
        if (!map_records(*file_of(set).stream, lent->size, lent->records, lent->count)) return nullptr;
        return lent;
    }

    outcome append(record_set set, const void* record) override {
        append_bytes(file_of(set), record, record_size(set));
        return outcome::done;
    }

    outcome add(record_set set, const record_key& key, const void* record) override {
        const bool there = with_type(set, [&]<class R>(std::type_identity<R>) {
            R scratch;
            return scan_for_key(*file_of(set).stream, scratch, key);
        });
        return there ? outcome::exists : append(set, record);
    }

    outcome remove(record_set set, const record_key& key, void* scratch) override {
        key_test victim{key_matcher(key), scratch, record_size(set)};
        const size_t size = record_size(set);
        // The texts of each record looked at are terminated before the test, as a read leaves them.
        with_type(set, [&]<class R>(std::type_identity<R>) {
            delete_bytes(file_of(set), scratch, size, [&] {
                terminate_texts(*static_cast<R*>(scratch));
                return victim();
            });
        });
        return victim.matched ? outcome::done : outcome::not_found;
    }

    outcome rewrite(record_set set, const record_key& key, const void* record, void* scratch) override {
        key_test match{key_matcher(key), scratch, record_size(set)};
        const size_t size = record_size(set);
        with_type(set, [&]<class R>(std::type_identity<R>) {
            rewrite_bytes(file_of(set), scratch, record, size, [&] {
                terminate_texts(*static_cast<R*>(scratch));
                return match();
            });
        });
        return match.matched ? outcome::done : outcome::not_found;
    }

    bool read_all(record_set set, std::string& bytes) override { return read_whole(*file_of(set).stream, bytes); }

    void replace_all(record_set set, const void* bytes, size_t size) override {
        // The whole records, then the part of one a file may end with.
        const size_t whole = size - size % record_size(set);
        const char* data = static_cast<const char*>(bytes);
        replace_records(file_of(set), [&](FILE* out) {
            return write_bytes(out, data, whole) && write_bytes(out, data + whole, size - whole);
        });
    }

    bool read_list(po_list list, std::vector<float>& numbers) override { return read_list_file(list, numbers); }

    void write_counter(float counter) override {
        number = open_or_end(postart_dat, "POSTART.DAT", 6, "rb+");
        std::fseek(number, 0, SEEK_SET);
        if (!write_bytes(number, &counter, sizeof counter) || !sync_stream(number)) fatal_write("POSTART.DAT");
        close_or_end_on_console(number, "POSTART.DAT", 24);
    }

    void write_port(int port) override {
        cfg = open_or_end(printer_cfg, "PRINTER.CFG", 6, "rb+");
        std::fseek(cfg, 0, SEEK_SET);
        int16_t value = static_cast<int16_t>(port);
        bool written = write_bytes(cfg, &value, sizeof value) && sync_stream(cfg);
        FILE* f = cfg;
        cfg = nullptr;
        if (!written) {
            std::fclose(f);
            fatal_write("PRINTER.CFG");
        }
        if (std::fclose(f) != 0) fatal_close("PRINTER.CFG", 27);
    }

    po_read read_po(float number, po_document& po) override {
        const std::string path = po_path(number);
        c_purch = open_file(path.c_str(), "rb");
        if (!c_purch) return errno == ENOENT ? po_read::absent : po_read::unreadable;
        ::qv::read_po(c_purch, po);
        const int read_error = errno;
        close_or_end(c_purch, path.c_str(), 21);
        errno = read_error;
        return po_read::found;
    }

    std::string po_place(float number) override { return po_path(number); }

    std::vector<float> stored_pos() override {
        std::vector<float> numbers;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(data_path(purch_dir), ec)) {
            const double n = po_file_number(entry.path().filename().string());
            if (n >= 0) numbers.push_back(static_cast<float>(n));
        }
        return numbers;
    }

    std::string company_text() override {
        // company.txt in the root, written by hand: a few lines are all it is for.
        constexpr size_t most = 1 << 16;
        std::string text;
        FILE* f = open_file(data_path(company_txt).c_str(), "rb");
        if (!f) return text;
        text.resize(most);
        text.resize(read_block(text.data(), 1, most, f));
        std::fclose(f);
        return text;
    }

    void begin_generation(const std::vector<struct vendor>& list, const std::vector<float>& numbers) override {
        // SYSMAINT.TMP: the vendors that get a PO, in order, in one write; left on disk.
        sysmaint = open_or_end(sysmaint_tmp, "SYSMAINT.TMP", 5, "wb+");
        if (!write_bytes(sysmaint, list.data(), list.size() * sizeof(struct vendor))) fatal_write("SYSMAINT.TMP");
        close_or_end(sysmaint, "SYSMAINT.TMP", 27);
        if (!numbers.empty()) ::qv::begin_generation(numbers);
    }

    void create_po(float number) override {
        po_file_ = po_path(number);
        c_purch = open_file(po_file_.c_str(), "wb+");
        if (!c_purch) fatal_open(po_file_.c_str(), 5);
    }

    void write_po(const purchase& posting, const struct vendor& v, const ship_to& s,
                  const std::vector<struct line>& lines) override {
        bool ok = write_record(c_purch, posting) && write_record(c_purch, v) && write_record(c_purch, s);
        for (const struct line& l : lines) ok = ok && write_record(c_purch, l);
        // In the kernel now, on disk in one batch before the commit (sync_pos).
        if (!ok || std::fflush(c_purch) != 0) fatal_write(po_file_.c_str());
        sync_file_range(fileno(c_purch), 0, 0, SYNC_FILE_RANGE_WRITE);
        fault::reached("generate.po_written");
        close_or_end(c_purch, po_file_.c_str(), 27);
    }

    void abandon_generation() override {
        close_or_end(c_purch, po_file_.c_str(), 27);
        ::qv::abandon_generation();
    }

    void commit_generation(const std::vector<float>& numbers, float next) override {
        // The new files must outlive a crash once their numbers are committed.
        sync_pos(numbers);
        ::qv::commit_generation(numbers, next);
    }

    void commit_printing(const std::vector<float>& numbers) override { ::qv::commit_printing(numbers); }

    bool read_records(record_set set, block_visit visit, std::string& error) override {
        const std::string path = data_path(file_of(set).relative);
        FILE* f = open_file(path.c_str(), "rb");
        if (!f) {
            if (errno == ENOENT) return true;
            error = "cannot read " + path + ": " + std::strerror(errno);
            return false;
        }
        buffer_records(f, record_size(set));
        with_type(set, [&]<class R>(std::type_identity<R>) {
            R last;
            scan_detail::scan_blocks(f, last, [&](const R* block, size_t count) { return visit(block, count); });
        });
        const bool ok = !std::ferror(f);
        const int read_error = errno;
        close_records(f);
        if (!ok) error = "cannot read " + path + ": " + std::strerror(read_error);
        return ok;
    }

    long long stored_size(record_set set) override {
        struct stat st;
        if (stat(data_path(file_of(set).relative).c_str(), &st) == 0) return st.st_size;
        return errno == ENOENT ? 0 : -1;
    }

    bool read_numbers(po_list list, std::vector<float>& numbers, size_t& torn, std::string& error) override {
        numbers.clear();
        torn = 0;
        const std::string path = data_path(file_name_of(list));
        std::string bytes;
        FILE* f = open_file(path.c_str(), "rb");
        if (!f && errno == ENOENT) return true;
        const bool ok = f && read_rest(f, bytes);
        const int read_error = errno;
        if (f) std::fclose(f);
        if (!ok) {
            error = "cannot read " + path + ": " + std::strerror(read_error);
            return false;
        }
        torn = bytes.size() % sizeof(float);
        numbers.resize(bytes.size() / sizeof(float));
        if (!numbers.empty()) std::memcpy(numbers.data(), bytes.data(), numbers.size() * sizeof(float));
        return true;
    }

    po_read read_po_bytes(float number, std::string& bytes) override {
        bytes.clear();
        FILE* f = open_file(po_path(number).c_str(), "rb");
        if (!f) return errno == ENOENT ? po_read::absent : po_read::unreadable;
        const bool ok = read_rest(f, bytes);
        const int read_error = errno;
        std::fclose(f);
        errno = read_error;
        return ok ? po_read::found : po_read::unreadable;
    }

    std::unique_ptr<staged_set> stage_set(record_set set) override {
        return std::make_unique<flat_staged_set>(data_path(file_of(set).relative));
    }

    std::string mail_place(mail_kept kept) override { return data_path(mail_file(kept)); }

    bool mail_stored(mail_kept kept) override {
        struct stat st;
        return stat(mail_place(kept).c_str(), &st) == 0;
    }

    bool read_contacts(std::vector<contact>& out, std::vector<tsv_problem>& problems, std::string& error) override {
        return ::qv::read_contacts(out, problems, error);
    }

    bool replace_contacts(const std::vector<contact>& all, std::string& error) override {
        return write_contacts(all, error);
    }

    bool read_mailed(std::vector<mail_entry>& out, std::vector<tsv_problem>& problems, std::string& error) override {
        return read_mail_entries(mailed_tsv, out, problems, error);
    }

    bool record_mailed(const mail_entry& entry, std::string& error) override {
        std::vector<mail_entry> all;
        if (!sound_entries(mailed_tsv, all, error)) return false;
        std::erase_if(all, [&](const mail_entry& e) { return e.po == entry.po; });
        all.push_back(entry);
        return write_mail_entries(mailed_tsv, all, error);
    }

    bool read_handoffs(std::vector<mail_entry>& out, std::vector<tsv_problem>& problems, std::string& error) override {
        return read_mail_entries(mail_handoff_tsv, out, problems, error);
    }

    bool mark_handoff(const mail_entry& entry, std::string& error) override {
        return rewrite_marks(entry.po, &entry, error);
    }

    bool clear_handoff(long po, std::string& error) override { return rewrite_marks(po, nullptr, error); }

  private:
    static const char* mail_file(mail_kept kept) {
        return kept == mail_kept::contacts ? contacts_tsv : kept == mail_kept::mailed ? mailed_tsv : mail_handoff_tsv;
    }

    // The entries of a file that is to be rewritten: all of them, or false when any is unsound.
    static bool sound_entries(const char* relative, std::vector<mail_entry>& all, std::string& error) {
        std::vector<tsv_problem> problems;
        if (!read_mail_entries(relative, all, problems, error)) return false;
        if (problems.empty()) return true;
        error = data_path(relative) + ":" + std::to_string(problems[0].line) + ": " + problems[0].why +
                "; mend it first (see quorvane check)";
        return false;
    }

    // The marks without `po`'s and those of recorded POs, then `mark` (when given).
    static bool rewrite_marks(long po, const mail_entry* mark, std::string& error) {
        std::vector<mail_entry> marks, mailed;
        if (!sound_entries(mail_handoff_tsv, marks, error) || !sound_entries(mailed_tsv, mailed, error)) return false;
        std::unordered_set<long> recorded;
        for (const mail_entry& e : mailed) recorded.insert(e.po);
        std::erase_if(marks, [&](const mail_entry& e) { return e.po == po || recorded.count(e.po) > 0; });
        if (mark) marks.push_back(*mark);
        return write_mail_entries(mail_handoff_tsv, marks, error);
    }

    // The PO files written, made durable in one batch: each file (its write-back started when
    // it was written), then the directory that names them.
    static void sync_pos(const std::vector<float>& numbers) {
        for (float n : numbers) {
            const std::string path = po_path(n);
            if (!sync_file(path.c_str())) fatal_write(path.c_str());
        }
        if (!numbers.empty() && !sync_directory_of(po_path(numbers.front())))
            fatal_write(po_path(numbers.front()).c_str());
        fault::reached("generate.pos_synced");
    }

    std::string po_file_;  // the PO created last
};

std::unique_ptr<storage>& chosen_store() {
    static std::unique_ptr<storage> chosen = make_flat_store();
    return chosen;
}

}  // namespace

storage& store() { return *chosen_store(); }

const char* file_name_of(record_set set) {
    // The names themselves, not the record files': the commands' tables are made from them
    // before any other file's globals may be.
    static constexpr const char* names[] = {categor_dat, vendor_dat, shipaddr_dat, invitems_dat, orderitm_dat};
    return names[static_cast<int>(set)];
}
const char* file_name_of(po_list list) { return list == po_list::printed ? porders_idx : newpurch_idx; }

// The interface's defaults, for a store that keeps no files.

bool storage::read_numbers(po_list list, std::vector<float>& numbers, size_t& torn, std::string& error) {
    torn = 0;
    if (read_list(list, numbers)) return true;
    error = std::string("cannot read ") + file_name_of(list);
    return false;
}

po_read storage::read_po_bytes(float number, std::string& bytes) {
    po_document po;
    bytes.clear();
    const po_read got = read_po(number, po);
    if (got != po_read::found) return got;
    // The header records as far as they were there, then the lines: the file they came from.
    if (po.got.posting) bytes.append(reinterpret_cast<const char*>(&po.posting), sizeof po.posting);
    if (po.got.posting && po.got.vendor) bytes.append(reinterpret_cast<const char*>(&po.vendor), sizeof po.vendor);
    if (po.got.posting && po.got.vendor && po.got.ship_to) {
        bytes.append(reinterpret_cast<const char*>(&po.ship), sizeof po.ship);
        bytes.append(reinterpret_cast<const char*>(po.lines.data()), po.lines.size() * sizeof(struct line));
    }
    return got;
}

std::unique_ptr<staged_set> storage::stage_set(record_set) { return nullptr; }

bool storage::append_all(record_set set, const std::string&, std::string& error) {
    error = std::string(title_of(set)) + " takes many records only through a staged set";
    return false;
}

void use_store(std::unique_ptr<storage> chosen) { chosen_store() = std::move(chosen); }

std::unique_ptr<storage> make_flat_store() { return std::make_unique<flat_store>(); }

}  // namespace qv
