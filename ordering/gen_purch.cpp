// Purchase-order generation: one PO per vendor that supplies a pending item, numbered from
// the counter, each with a ship-to address asked for here and written to its own file;
// then, in one commit, the numbers are listed, the counter advanced and the items emptied.
// The files are made durable in one batch just before the commit.
#include "ordering/gen_purch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "master/ship_to.h"
#include "store/files.h"
#include "store/po_commit.h"
#include "ordering/po_plan.h"
#include "shell/console/console.h"
#include "shell/field.h"
#include "shell/screen.h"
#include "store/fatal.h"
#include "store/fault.h"
#include "store/globals.h"
#include "store/lookup.h"
#include "shell/messages.h"
#include "store/paths.h"
#include "store/record_io.h"
#include "store/safe_file.h"

namespace qv {

namespace {

// Any key at a full field but ENTER, TAB, BACKSPACE and ~ is ignored, ESC and SHIFT+TAB too.
const field_spec ship_to_field = rule_field(rules::name, 14, {{42, 25}}, ff_no_prev | ff_lookup_full);

void draw_progress_screen() {
    textcolor(3);
    textbackground(0);
    gotoxy(24, 4);
    cprintf("Fetching Starting PO # :");
    gotoxy(13, 6);
    cprintf("Sorting Ordered Items By Vendor :");
    gotoxy(27, 8);
    cprintf("Items Being Ordered :");
    gotoxy(24, 10);
    cprintf("Writing Purchase Order #");
    gotoxy(10, 12);
    cprintf("Vendor Name For Current PO Writing :");
    gotoxy(12, 14);
    cprintf("Ship-To Address For This PO :");
    textcolor(14);
    look_window(16);
    input_block(42, 14, 25);
}

// SYSMAINT.TMP: the vendors that get a PO, in order; left on disk.
void write_vendor_list(const po_plan& plan) {
    sysmaint = open_or_end(sysmaint_tmp, "SYSMAINT.TMP", 5, "wb+");
    for (const struct vendor& v : plan.vendors)
        if (!write_record(sysmaint, v)) fatal_write("SYSMAINT.TMP");
    close_or_end(sysmaint, "SYSMAINT.TMP", 27);
}

// Takes a valid ship-to name into shipad[0]; false for ESC, which only the first PO takes.
bool take_ship_to(bool first_po) {
    shipad[0] = ship_to{};
    field = 6;
    int position = 0;
    while (field == 6) {
        const int before = position;
        switch (field_key(ship_to_field, shipad[0].sname, position)) {
        case fe_escape:
            if (first_po && before < ship_to_field.max) {
                field = -1;
                textbackground(0);
                return false;
            }
            break;
        case fe_lookup:
            ship_look(4, 17);
            textbackground(1);
            position = 0;
            clear_field(ship_to_field);
            break;
        case fe_next:
            trim_trailing_blanks(shipad[0].sname);
            position = 0;
            if (validate_exist(3)) {
                field = 5;
            } else {
                not_exist("Ship-To Address");
                shipad[0].sname[0] = 0;
            }
            clear_field(ship_to_field);
            break;
        default: break;
        }
    }
    return true;
}

void close_po_file(const std::string& path) {
    close_or_end(c_purch, path.c_str(), 27);
}

// The PO files written, made durable in one batch before the commit: each file (its
// write-back started when it was written), then the directory that names them.
void sync_po_files(const std::vector<float>& numbers) {
    for (float n : numbers) {
        const std::string path = po_path(n);
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        bool ok = fd >= 0 && fsync(fd) == 0;
        if (fd >= 0) close(fd);
        if (!ok) fatal_write(path.c_str());
    }
    if (!numbers.empty() && !sync_directory_of(po_path(numbers.front()))) fatal_write(po_path(numbers.front()).c_str());
    fault::reached("generate.pos_synced");
}

// Why the numbers this generation would hand out cannot be used, or nullptr when they can.
const char* numbers_refused(size_t count) {
    if (!usable_counter(current_po)) return "POSTART.DAT Is Damaged - Set The Starting PO # Again";
    if (count == 0) return nullptr;
    const float last = current_po + static_cast<float>(count - 1);
    if (static_cast<double>(current_po) + static_cast<double>(count) > max_counter)
        return "PO #s Would Pass 999999 - Set A Lower Starting PO #";
    if (numbers_listed(current_po, last)) return "Purchase Order Number Exists - Set A New Starting PO #";
    return nullptr;
}

// Writes PO `index` of the plan; false when the user left at the first PO.
bool write_po(const po_plan& plan, size_t index, float number) {
    vends[0] = plan.vendors[index];
    textcolor(15);
    textbackground(0);
    gotoxy(49, 10);
    cprintf("%.0f", number);
    blank_cells(47, 12, 35);
    gotoxy(47, 12);
    cprintf("%s", vends[0].name);

    const std::string path = po_path(number);
    c_purch = std::fopen(path.c_str(), "wb+");
    if (!c_purch) fatal_open(path.c_str(), 5);
    po[0].pnum = number;
    if (!take_ship_to(index == 0)) {
        close_po_file(path);
        abandon_generation();
        return false;
    }
    bool ok = write_record(c_purch, po[0]) && write_record(c_purch, vends[0]) && write_record(c_purch, shipad[0]);
    for (const line& l : plan.lines[index]) {
        unit[0] = l;
        ok = ok && write_record(c_purch, unit[0]);
    }
    // In the kernel now, on disk in one batch before the commit (sync_po_files).
    if (!ok || std::fflush(c_purch) != 0) fatal_write(path.c_str());
    sync_file_range(fileno(c_purch), 0, 0, SYNC_FILE_RANGE_WRITE);
    fault::reached("generate.po_written");
    close_po_file(path);
    textcolor(15);
    textbackground(0);
    return true;
}

}  // namespace

int gen_purch() {
    header("GENERATE PURCHASE ORDERS");
    esc_footer("                            ESC", "  Exit PO Generation                             ");
    if (!po[0].originate[0]) {
        user_message("You Must First Enter Posting Data");
        return 0;
    }
    if (entered_items == 0) {
        user_message("You Must First Enter Items To Order");
        return 0;
    }
    if (!usable_counter(current_po)) {
        user_message(numbers_refused(0));
        return 0;
    }
    draw_progress_screen();
    textcolor(15);
    textbackground(0);
    gotoxy(49, 4);
    cprintf("%.0f", current_po);

    const po_plan plan = plan_purchase_orders();
    // Numbers that are not whole, past the counter's range or already listed would put two
    // POs in one file or overwrite a stored one.
    if (const char* refusal = numbers_refused(plan.vendors.size())) {
        user_message(refusal);
        return 0;
    }
    write_vendor_list(plan);
    textcolor(15);
    textbackground(0);
    gotoxy(47, 6);
    cprintf("%d Vendors Found", static_cast<int>(plan.vendors.size()));
    gotoxy(49, 8);
    cprintf("%3d", plan.item_matches);

    std::vector<float> numbers;
    for (size_t i = 0; i < plan.vendors.size(); ++i) numbers.push_back(current_po + static_cast<float>(i));
    // Noted before the first file, so that a generation cut short leaves no file behind.
    if (!numbers.empty()) begin_generation(numbers);
    for (size_t i = 0; i < numbers.size(); ++i)
        if (!write_po(plan, i, numbers[i])) return 0;
    // The new files must outlive a crash once their numbers are committed.
    sync_po_files(numbers);

    const float next = current_po + static_cast<float>(numbers.size());
    commit_generation(numbers, next);
    current_po = next;
    entered_items = 0;
    user_message("All Purchase Orders Have been Generated");
    return 0;
}

}  // namespace qv
