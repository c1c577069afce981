#include "store/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <string>

#include "store/fatal.h"
#include "store/globals.h"
#include "store/paths.h"
#include "store/po_commit.h"
#include "store/print_commit.h"
#include "store/record_io.h"
#include "store/settings.h"

namespace qv {

namespace {

int lock_fd = -1;
std::string locked_root;
pid_t lock_owner;

}  // namespace

FILE* open_or_end(const char* relative, const char* title, int status, const char* mode) {
    FILE* f = open_file(data_path(relative).c_str(), mode);
    if (!f) fatal_open(title, status);
    return f;
}

FILE* open_records(const char* relative, const char* title, int status, size_t record_size) {
    FILE* f = open_or_end(relative, title, status);
    buffer_records(f, record_size);
    return f;
}

void close_or_end(FILE*& f, const char* title, int status) {
    FILE* s = f;
    f = nullptr;
    if (!s || close_records(s) != 0) fatal_close(title, status);
}

void close_or_end_on_console(FILE*& f, const char* title, int status) {
    FILE* s = f;
    f = nullptr;
    if (!s || close_records(s) != 0) fatal_close_on_console(title, status);
}

bool lock_root() {
    // A forked child is another instance: it must take the lock on its own.
    if (lock_fd >= 0 && locked_root == app_settings.root && lock_owner == getpid()) return true;
    std::string path = app_settings.root + "/" + lock_file;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // A root that cannot hold the lock file is reported by open_files.
    if (fd < 0) return true;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    if (lock_fd >= 0 && lock_owner == getpid()) close(lock_fd);
    lock_fd = fd;
    locked_root = app_settings.root;
    lock_owner = getpid();
    return true;
}

void open_files() {
    // Under a file-size limit a write past it fails (EFBIG) and takes the "Error Writing"
    // path, with the file as it was, instead of the process dying by SIGXFSZ mid-record.
    std::signal(SIGXFSZ, SIG_IGN);
    // A purchase-order generation or printing run cut short after its commit is finished (a
    // generation cut short before it rolled back) before anything reads the files they change.
    complete_generation();
    complete_printing();
    vendors = open_records(vendor_dat, "VENDOR.DAT", 1, sizeof(struct vendor));
    items = open_records(invitems_dat, "INVITEMS.DAT", 2, sizeof(inventory));
    purchos = open_or_end(porders_idx, "PORDERS.DAT", 3);
    number = open_or_end(postart_dat, "POSTART.DAT", 4);
    cfg = open_or_end(printer_cfg, "PRINTER.CFG", 6);
    categ = open_records(categor_dat, "CATEGOR.DAT", 6, sizeof(cat_code));
    sadd = open_records(shipaddr_dat, "SHIPADDR.DAT", 8, sizeof(ship_to));
    limbo_items = open_records(orderitm_dat, "ORDERITM.DAT", 9, sizeof(ordered));
    printer_port = get_current_printer();
    current_po = get_po();
    get_items();
}

int get_current_printer() {
    std::fseek(cfg, 0, SEEK_SET);
    int16_t port = 0;
    bool read = read_value(cfg, &port, sizeof port);
    close_or_end(cfg, "PRINTER.CFG", 27);
    return read ? port : 0;
}

float get_po() {
    std::fseek(number, 0, SEEK_SET);
    float next = 0;
    bool read = read_value(number, &next, sizeof next);
    close_or_end(number, "POSTART.DAT", read ? 27 : 25);
    return read ? next : 0;
}

// Counts the whole records from the file's size, so start-up does not grow with the file; the
// last one is read into select[1], where reading them all used to leave it.
void get_items() {
    constexpr long size = sizeof(ordered);
    std::fseek(limbo_items, 0, SEEK_END);
    const long whole = std::ftell(limbo_items) / size;
    if (whole <= 0) return;
    std::fseek(limbo_items, (whole - 1) * size, SEEK_SET);
    read_record(limbo_items, select[1]);
    std::fseek(limbo_items, 0, SEEK_END);
    entered_items += static_cast<int>(whole);
}

void close_files() {
    close_or_end(vendors, "VENDOR.DAT", 21);
    close_or_end(items, "INVITEMS.DAT", 22);
    close_or_end(purchos, "PORDERS.DAT", 23);
    close_or_end(categ, "CATEGOR.DAT", 26);
    close_or_end(sadd, "SHIPADDR.DAT", 28);
    close_or_end(limbo_items, "ORDERITM.DAT", 29);
}

void close_files_quietly() {
    for (FILE** f :
         {&vendors, &items, &purchos, &categ, &sadd, &limbo_items, &number, &cfg, &npo, &sysmaint, &c_purch}) {
        // No freeing on the way out of a signal; a buffer left over is freed when its
        // stream's address comes back (record_io.h).
        if (*f) std::fclose(*f);
        *f = nullptr;
    }
}

}  // namespace qv
