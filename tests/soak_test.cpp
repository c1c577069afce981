// Random keys through the whole program, as a careless user would type them, on a data root
// with records in every file. The program is started again and again (each start gets a
// bounded number of keys; running out ends that start by an exception from the console), and
// after every start every file must pass the independent check of the layouts and of the
// references between the files. Seeded and reproducible: QV_SOAK_KEYS sets how many keys in
// all, QV_SOAK_SEED the seed, and QV_SOAK_START=n replays start n alone.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "devices/printer_device.h"
#include "shell/console/console.h"
#include "shell/console/keys.h"
#include "shell/main_menu.h"
#include "store/files.h"
#include "store/globals.h"
#include "store/paths.h"
#include "store/records.h"
#include "store/settings.h"
#include "tests/harness.h"
#include "tests/layout_check.h"

namespace qv {
namespace {

using test::bytes_of;

constexpr long default_keys = 100000;
constexpr int longest_run = 1500;  // presses one start of the program gets at most
constexpr int hang_seconds = 30;   // no key asked for this long: a screen loops without reading

long env_number(const char* name, long fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}

// What a user's hands produce, weighted toward what the screens take. Every class that leaves
// a question (ESC, ENTER, Y, N) is always in the mix, so no screen can wait forever.
class key_source {
  public:
    explicit key_source(std::seed_seq& seed) : rng_(seed) {}

    // How often ESC comes, per start: rare ESCs let a start reach deep into a screen.
    void set_esc_weight(int w) { esc_weight_ = w; }

    // The next keys: one, SHIFT+TAB's two (0, 15), or a word.
    std::vector<int> next() {
        const struct {
            int weight;
            const char* keys;
        } classes[] = {
            {14, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
            {6, "abcdefghijklmnopqrstuvwxyz"},
            {16, "0123456789"},
            {8, "\t"},
            {10, "\r"},
            {5, "\b"},
            {esc_weight_, "\x1b"},
            {3, "~"},
            {5, "YyNn"},
            {3, " "},
            {2, "!\"#$%&'()*+,-./"},
            {1, ":;<=>?@[\\]^_`{|}\x7f\x01\x0a"},
        };
        constexpr int shift_tab_weight = 3, extended_weight = 1, word_weight = 4;
        int total = shift_tab_weight + extended_weight + word_weight;
        for (auto& c : classes) total += c.weight;
        int pick = static_cast<int>(rng_() % total);
        if (pick < word_weight) return word();
        pick -= word_weight;
        for (auto& c : classes) {
            if (pick < c.weight) {
                size_t n = std::strlen(c.keys);
                return {static_cast<unsigned char>(c.keys[rng_() % n])};
            }
            pick -= c.weight;
        }
        if (pick < shift_tab_weight) return {k_extended, k_shift_tab};
        static const int scans[] = {scan_up,  scan_down, scan_left, scan_right,  scan_home,
                                    scan_end, scan_pgup, scan_pgdn, scan_delete, scan_f1};
        return {key_scan + scans[rng_() % (sizeof scans / sizeof scans[0])]};
    }

    // A key of the fixture, a date part or a PO number, then ENTER or TAB: what reaches the
    // records that exist, the item screen behind the posting data, a completed generation.
    std::vector<int> word() {
        static const char* const words[] = {"HW",    "EL",    "PL",   "ACME SUPPLY", "BOLT BROS",  "CITY ELECTRIC",
                                            "A-100", "A-200", "B7",   "C1",          "MAIN PLANT", "WAREHOUSE",
                                            "JONES", "01",    "02",   "12",          "15",         "28",
                                            "96",    "1000",  "1002", "1004"};
        std::vector<int> keys;
        for (const char* c = words[rng_() % (sizeof words / sizeof words[0])]; *c; ++c) keys.push_back(*c);
        keys.push_back(rng_() % 3 ? k_enter : k_tab);
        return keys;
    }

    // A selection at the main menu: mostly 1 to 12, now and then a wrong one, then ENTER.
    std::vector<int> menu_choice() {
        int n = rng_() % 10 == 0 ? static_cast<int>(rng_() % 100) : 1 + static_cast<int>(rng_() % 12);
        std::vector<int> keys;
        if (n < 10 && rng_() % 4 == 0) keys.push_back('0');
        for (char c : std::to_string(n)) keys.push_back(c);
        keys.push_back(k_enter);
        return keys;
    }

    unsigned below(unsigned n) { return rng_() % n; }

  private:
    std::mt19937 rng_;
    int esc_weight_ = 5;
};

// The state of the soak, reachable from the console driver and the exit handler.
struct soak_state {
    key_source* source = nullptr;
    std::vector<int> queued;    // the rest of a SHIFT+TAB, a word or a menu selection
    std::vector<int> run_keys;  // every key of the current start, for the report
    long budget = 0;            // presses left for this start (a word counts as one)
    long typed = 0;             // keys typed in all
    int run = 0;
    unsigned seed = 0;
    std::atomic<long> reads{0};  // for the hang guard
    bool active = false;
    std::map<std::string, long> keys_by_title;  // where the keys went, by the title on row 1
} soak;

struct run_over {};

// The keys of a start as a C string literal for a test script (an extended key as 0 and its
// scan code with bit 7 set, as getch returns it).
std::string printable(const std::vector<int>& keys) {
    std::vector<int> bytes;
    for (int k : keys) {
        if (k >= key_scan) {
            bytes.push_back(0);
            bytes.push_back((k - key_scan) | 0x80);
        } else {
            bytes.push_back(k);
        }
    }
    std::string s;
    for (size_t i = 0; i < bytes.size(); ++i) {
        int k = bytes[i];
        char buf[16];
        if (k == '\t')
            s += "\\t";
        else if (k == '\r')
            s += "\\r";
        else if (k == '\b')
            s += "\\b";
        else if (k == '"' || k == '\\')
            s += std::string("\\") + static_cast<char>(k);
        else if (k >= 32 && k < 127)
            s += static_cast<char>(k);
        else {
            std::snprintf(buf, sizeof buf, "\\x%02x", k);
            s += buf;
            // A hex digit after \xNN would be read as part of it.
            if (i + 1 < bytes.size() && std::isxdigit(bytes[i + 1])) s += "\"\"";
        }
    }
    return s;
}

void report_position(FILE* to) {
    std::fprintf(to, "soak: seed %u, start %d, key %ld in all; keys of this start:\n\"%s\"\n", soak.seed, soak.run,
                 soak.typed, printable(soak.run_keys).c_str());
    std::fprintf(to, "screen:\n%s", test::screen_dump().c_str());
}

// A fatal exit of the program ends this process; say where it happened first.
void report_on_exit() {
    if (soak.active) report_position(stderr);
}

void soak_present(const text_screen&) {
    std::string title = test::row_text(1);
    title.erase(0, title.find_first_not_of(' '));
    ++soak.keys_by_title[title.empty() ? "(main menu)" : title];
}

int soak_read_key() {
    soak.reads.fetch_add(1, std::memory_order_relaxed);
    if (soak.queued.empty()) {
        if (soak.budget <= 0) throw run_over{};
        --soak.budget;
        // The main menu mostly gets a selection: keys typed there otherwise end the program.
        bool at_menu = video_text(24, 2, 20) == "Quorvane Version 1.2";
        soak.queued = at_menu && soak.source->below(8) ? soak.source->menu_choice() : soak.source->next();
        std::reverse(soak.queued.begin(), soak.queued.end());
    }
    int key = soak.queued.back();
    soak.queued.pop_back();
    soak.run_keys.push_back(key);
    ++soak.typed;
    return key;
}

void soak_output(const char* text) { std::fputs(text, stderr); }

const console_driver soak_driver = {soak_present, soak_read_key, soak_output, nullptr, nullptr, nullptr};

// Stops the process with the position when no key has been asked for in a long time.
class hang_guard {
  public:
    hang_guard() : thread_([this] { watch(); }) {}
    ~hang_guard() {
        stop_ = true;
        thread_.join();
    }

  private:
    void watch() {
        long last = -1;
        int quiet = 0;
        while (!stop_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            long now = soak.reads.load(std::memory_order_relaxed);
            quiet = now == last ? quiet + 1 : 0;
            last = now;
            if (quiet >= hang_seconds * 10) {
                std::fprintf(stderr, "soak: no key read for %d s, a screen loops without reading\n", hang_seconds);
                report_position(stderr);
                std::abort();
            }
        }
    }
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

template <size_t n>
void put(char (&member)[n], const char* text) {
    std::snprintf(member, n, "%s", text);
}

class soak_test : public test::data_root {
  protected:
    soak_test() { open = false; }

    void SetUp() override {
        data_root::SetUp();
        // The printers keep their default targets, the spool files LPT1.PRN and LPT2.PRN in
        // the root, so that what was printed can be checked.
        app_settings.archiver = "/bin/true";
        app_settings.backup_to = (root / "backup").string();
        app_settings.shell = "/bin/true";
    }

    // A few records in every file, all as the entry screens would have stored them; whatever
    // an earlier start left is removed first. A large root adds enough records with texts of
    // full length for every look-up list to page.
    void fill_root(bool large) {
        // Files only: removing directories costs a journal write each.
        std::vector<std::filesystem::path> old;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
            if (!entry.is_directory() && entry.path().filename() != lock_file) old.push_back(entry.path());
        for (const auto& p : old) std::filesystem::remove(p);
        std::string cats, vends_, prods_, ships, items_;
        for (auto [c, d] : {std::pair{"HW", "HARDWARE"}, {"EL", "ELECTRICAL"}, {"PL", "PLUMBING"}}) {
            cat_code r{};
            put(r.cat, c);
            put(r.cat_desc, d);
            cats += bytes_of(r);
        }
        vendor acme{};
        for (const char* name : {"ACME SUPPLY", "BOLT BROS", "CITY ELECTRIC"}) {
            vendor r{};
            put(r.name, name);
            put(r.street, "12 MAIN ST");
            put(r.city, "SPRINGFIELD");
            put(r.state, "IL");
            put(r.zip, "62701");
            put(r.phone, "2175550100");
            put(r.fax, "2175550101");
            vends_ += bytes_of(r);
            if (!acme.name[0]) acme = r;
        }
        struct {
            const char *supplier, *code, *category, *description;
            int priority;
        } products[] = {{"ACME SUPPLY", "A-100", "HW", "HEX BOLT 1/4", 1},
                        {"ACME SUPPLY", "A-200", "PL", "ELBOW 1/2", 2},
                        {"BOLT BROS", "B7", "HW", "WASHER", 1},
                        {"CITY ELECTRIC", "C1", "EL", "FUSE 10A", 3}};
        for (auto& p : products) {
            inventory r{};
            put(r.supplier, p.supplier);
            put(r.vend_code, p.code);
            put(r.category, p.category);
            put(r.description, p.description);
            put(r.unit_measure, "EA");
            r.priority = static_cast<int16_t>(p.priority);
            r.price = 2.5f;
            r.rop = 5;
            r.roq = 10;
            prods_ += bytes_of(r);
        }
        ship_to plant{};
        for (const char* name : {"MAIN PLANT", "WAREHOUSE"}) {
            ship_to r{};
            put(r.sname, name);
            put(r.sstreet, "1 DEPOT RD");
            put(r.scity, "PEORIA");
            put(r.sstate, "IL");
            put(r.szip, "61602");
            put(r.special, "LEAVE AT DOCK 3");
            ships += bytes_of(r);
            if (!plant.sname[0]) plant = r;
        }
        for (auto [c, q, v] : {std::tuple{"HW", 12, "A-100"}, {"HW", 3, "B7"}, {"EL", 1, "C1"}}) {
            ordered r{};
            put(r.c_code, c);
            r.quant = static_cast<int16_t>(q);
            put(r.v_code, v);
            items_ += bytes_of(r);
        }
        for (int i = 0; large && i < 40; ++i) {
            char text[40];
            cat_code c{};
            std::snprintf(c.cat, sizeof c.cat, "%c%c", 'Q' + i / 26, 'A' + i % 26);
            std::snprintf(c.cat_desc, sizeof c.cat_desc, "MANY CATEGORIES %03d", i);
            cats += bytes_of(c);
            vendor v = acme;
            std::snprintf(v.name, sizeof v.name, "VENDOR WITH A LONG NAME%02d", i);
            vends_ += bytes_of(v);
            ship_to t = plant;
            std::snprintf(t.sname, sizeof t.sname, "SHIP-TO WITH LONG NAME %02d", i);
            std::snprintf(t.special, sizeof t.special, "%069d", i);
            ships += bytes_of(t);
            for (int j = 0; j < 2; ++j) {
                inventory r{};
                std::memcpy(r.supplier, v.name, sizeof r.supplier);
                std::memcpy(r.category, c.cat, sizeof r.category);
                std::snprintf(r.vend_code, sizeof r.vend_code, "LONGCODE-%06d", 2 * i + j);
                std::snprintf(text, sizeof text, "A DESCRIPTION OF FULL LENGTH %05d", 2 * i + j);
                std::memcpy(r.description, text, sizeof r.description - 1);
                put(r.unit_measure, "GROSS");
                r.priority = static_cast<int16_t>(j * 5);
                r.price = 99999.99f;
                prods_ += bytes_of(r);
                if (j == 0 && i < 20) {
                    ordered o{};
                    std::memcpy(o.c_code, c.cat, sizeof o.c_code);
                    std::memcpy(o.v_code, r.vend_code, sizeof o.v_code);
                    o.quant = 9999;
                    items_ += bytes_of(o);
                }
            }
        }
        write_file(categor_dat, cats);
        write_file(vendor_dat, vends_);
        write_file(invitems_dat, prods_);
        write_file(shipaddr_dat, ships);
        write_file(orderitm_dat, items_);
        write_file(printer_cfg, bytes_of(int16_t{1}));
        write_file(postart_dat, bytes_of(1004.0f));
        std::string printed, pending;
        std::vector<float> numbers = {1000.0f, 1001.0f, 1002.0f, 1003.0f};
        for (int i = 0; large && i < 70; ++i) numbers.push_back(2000.0f + static_cast<float>(i));
        for (float n : numbers) {
            purchase h{};
            h.omon = 12, h.oday = 1, h.oyear = 1996, h.smon = 12, h.sday = 15, h.syear = 1996;
            h.pnum = n;
            put(h.originate, "JONES");
            line l{};
            put(l.vend_c, "A-100");
            put(l.i_des, "HEX BOLT 1/4");
            put(l.u_m, "EA");
            l.q = 12;
            l.pr = 2.5f;
            l.t_l = 30.0f;
            std::string po_bytes = bytes_of(h) + bytes_of(acme) + bytes_of(plant) + bytes_of(l) + bytes_of(l);
            char name[32];
            std::snprintf(name, sizeof name, "purch/%.0f.PUR", n);
            write_file(name, po_bytes);
            (n != 1003.0f ? printed : pending) += bytes_of(n);
        }
        write_file(porders_idx, printed);
        write_file(newpurch_idx, pending);
    }

    // Every file under the root with its bytes, the lock file aside.
    std::map<std::string, std::string> root_contents() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            auto relative = std::filesystem::relative(entry.path(), root).string();
            if (entry.is_regular_file() && relative != lock_file) files[relative] = file_bytes(relative.c_str());
        }
        return files;
    }

    // One start of the program with `keys` keys; true when it ended by itself.
    bool start_program(long keys) {
        reset_globals();
        reset_video();
        install_driver(&soak_driver);
        soak.budget = keys;
        soak.queued.clear();
        soak.run_keys.clear();
        bool ended = true;
        try {
            run_program();
        } catch (const run_over&) {
            ended = false;
        }
        if (fs) close_printer(fs);
        fs = nullptr;
        close_files_quietly();
        return ended;
    }
};

TEST_F(soak_test, random_keys_leave_every_file_sound) {
    const long total = env_number("QV_SOAK_KEYS", default_keys);
    const long only_start = env_number("QV_SOAK_START", 0);
    soak.seed = static_cast<unsigned>(env_number("QV_SOAK_SEED", 1));
    soak.typed = 0;
    soak.keys_by_title.clear();
    soak.active = true;
    static bool exit_handler = (std::atexit(report_on_exit), true);
    (void)exit_handler;

    int starts = 0, ended_by_user = 0;
    long files_checked = 0, files_changed = 0, files_created = 0, printed_bytes = 0;
    bool fixture_checked[2] = {false, false};
    {
        hang_guard guard;
        for (soak.run = only_start ? static_cast<int>(only_start) : 1; soak.typed < total; ++soak.run) {
            // Each start has keys of its own and begins on the fixture, so that the start a
            // report names can be replayed alone (QV_SOAK_START).
            std::seed_seq seq{soak.seed, static_cast<unsigned>(soak.run)};
            key_source source(seq);
            static const int esc_weights[] = {1, 2, 5};
            source.set_esc_weight(esc_weights[source.below(3)]);
            long keys = std::min<long>(total - soak.typed, 1 + source.below(longest_run));
            const bool large = source.below(3) == 0;
            fill_root(large);
            const auto fixture = root_contents();
            if (!fixture_checked[large]) {
                ASSERT_TRUE(test::check_data_root(root).empty()) << "the fixture itself fails the check";
                ASSERT_TRUE(test::check_references(root).empty()) << "the fixture itself fails the check";
                fixture_checked[large] = true;
            }
            soak.source = &source;
            ended_by_user += start_program(keys);
            soak.source = nullptr;
            ++starts;
            auto after = root_contents();
            files_checked += static_cast<long>(after.size());
            for (const auto& [name, bytes] : after) {
                auto was = fixture.find(name);
                if (was == fixture.end())
                    ++files_created;
                else if (was->second != bytes)
                    ++files_changed;
            }
            auto problems = test::check_data_root(root);
            for (auto& p : test::check_references(root)) problems.push_back(p);
            for (const char* spool : {"LPT1.PRN", "LPT2.PRN"}) {
                std::string printed = file_bytes(spool);
                printed_bytes += static_cast<long>(printed.size());
                for (size_t at = printed.find('\n'); at != std::string::npos; at = printed.find('\n', at + 1))
                    if (at == 0 || printed[at - 1] != '\r') {
                        problems.push_back(std::string(spool) + ": a line ends without CR at byte " +
                                           std::to_string(at));
                        break;
                    }
            }
            if (!problems.empty()) {
                std::string all;
                for (auto& p : problems) all += "  " + p + "\n";
                report_position(stdout);
                soak.active = false;
                FAIL() << "after start " << soak.run << ":\n" << all;
            }
            if (only_start) break;
        }
    }
    soak.active = false;
    std::printf(
        "soak: %ld keys in %d starts (%d left by ESC at the main menu); %ld files checked, "
        "of which %ld changed and %ld created by the program; %ld bytes printed\n",
        soak.typed, starts, ended_by_user, files_checked, files_changed, files_created, printed_bytes);
    for (const auto& [title, keys] : soak.keys_by_title) std::printf("  %7ld keys at %s\n", keys, title.c_str());
}

}  // namespace
}  // namespace qv
