#pragma once
// What the vendor and ship-to screen tests share: each screen described for the tests (its
// file, its place word, the keys that fill its fields), a fixture over a data root, and a
// log of the message boxes shown while a script runs.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/harness.h"

namespace qv::test {

struct address_screen {
    const char* id;  // in test names
    void (*screen)();
    const char* file;   // under the root
    const char* place;  // "Vendor", "Ship-To Address"
    int name_column;
    int members;  // entry fields after the name
    // Keys filling every field after the name with the sample values, ENTER after each,
    // and those of the fields after the zip alone.
    const char* fill;
    const char* rest;
    // The record the sample values make under `name`, as its bytes (buffers zero-filled).
    std::string (*record)(const char* name);
    int look_columns[3];
    int prompt_column;
    const char* prompt;
};

template <size_t n>
void set_text(char (&member)[n], const char* text) {
    size_t length = std::min(std::strlen(text), n - 1);
    std::memcpy(member, text, length);
    member[length] = '\0';
}

// The text of the message box on row 15, or "" when none is shown.
inline std::string message_box() {
    std::string row = text_at(1, 15, 80);
    size_t start = row.find(" . . ");
    size_t end = row.rfind(" . . ");
    if (start == std::string::npos || end == start) return "";
    return row.substr(start + 5, end - start - 5);
}

class address_fixture : public data_root {
  protected:
    // Queues `keys`, recording the message box each time a key is read while one is shown.
    void type_logged(const std::string& keys) {
        for (char k : keys) {
            at_key([this] {
                std::string m = message_box();
                if (!m.empty()) messages.push_back(m);
            });
            type(std::string(1, k));
        }
    }
    // Runs the screen with the keys logged; true when it returned with the script used up.
    bool run_logged(void (*screen)(), const std::string& keys) {
        type_logged(keys);
        bool done = run_screen(screen, "");
        EXPECT_EQ(keys_left(), 0u);
        return done;
    }
    std::string put(const char* format, const char* place) const {
        char text[100];
        std::snprintf(text, sizeof text, format, place);
        return text;
    }
    std::vector<std::string> messages;
};

// Both records begin with name[26], street[30], city[20], state[3], zip[11].
constexpr size_t street_at = 26, city_at = 56, state_at = 76, zip_at = 79, address_end = 90;

// Keys of a script with '@' standing for the screen's fill and '#' for ENTER in every field
// after the name.
inline std::string expand(const std::string& keys, const address_screen& s) {
    std::string out;
    for (char k : keys) {
        if (k == '@')
            out += s.fill;
        else if (k == '#')
            out += std::string(static_cast<size_t>(s.members), '\r');
        else
            out += k;
    }
    return out;
}

// A record's bytes with `text` and its terminator written at `offset`.
inline std::string patched(std::string record, size_t offset, const char* text) {
    record.replace(offset, std::strlen(text) + 1, std::string(text, std::strlen(text) + 1));
    return record;
}

// A script, the message boxes it shows (formats filled with the place word) and the file
// it leaves: the fixture, less ACME if `drops_acme`, plus a sample record of `appends`.
struct message_case {
    const char* what;
    const char* keys;
    std::vector<const char*> messages;
    bool drops_acme;
    const char* appends;
};
extern const std::vector<message_case> message_cases;

inline void PrintTo(const address_screen* s, std::ostream* os) { *os << s->id; }
inline void PrintTo(const message_case& c, std::ostream* os) { *os << c.what; }

// The behaviours both screens share, instantiated for each screen by its own test file.
// The data file starts with the sample records ACME and BOLT.
class address_base : public address_fixture {
  protected:
    virtual const address_screen& screen() const = 0;
    void SetUp() override {
        address_fixture::SetUp();
        seed({"ACME", "BOLT"});
    }
    // Replaces the data file by sample records of these names.
    void seed(const std::vector<std::string>& names) {
        std::string bytes;
        for (const std::string& n : names) bytes += screen().record(n.c_str());
        write_file(screen().file, bytes);
        restart();
    }
    std::string fixture() const { return screen().record("ACME") + screen().record("BOLT"); }
    std::string data() const { return file_bytes(screen().file); }
    bool run(const std::string& keys) { return run_logged(screen().screen, expand(keys, screen())); }
};

class address_modes : public address_base, public ::testing::WithParamInterface<const address_screen*> {
  protected:
    const address_screen& screen() const override { return *GetParam(); }
};

// Look-up list paging on the screen's own window: 8 rows from row 13, three columns.
class address_look : public address_modes {
  protected:
    void seed_count(int count) {
        std::vector<std::string> names;
        for (int i = 1; i <= count; ++i) names.push_back(name(i));
        seed(names);
    }
    static std::string name(int i) {
        char text[16];
        std::snprintf(text, sizeof text, "N%02d", i);
        return text;
    }
    void expect_first_page() const {
        const int* c = screen().look_columns;
        EXPECT_EQ(text_at(c[0], 13, 4), "N01 ");
        EXPECT_EQ(text_at(c[0], 20, 4), "N08 ");
        EXPECT_EQ(text_at(c[1], 13, 4), "N09 ");
        EXPECT_EQ(text_at(c[2], 20, 4), "N24 ");
        EXPECT_EQ(fg_at(c[2], 20), 15);
    }
    void expect_back_at_the_name() const {
        EXPECT_EQ(video.cursor_x, screen().name_column);
        EXPECT_EQ(video.cursor_y, 6);
        EXPECT_EQ(row_text(23), "");
    }
};

using message_param = std::tuple<const address_screen*, message_case>;
class address_messages : public address_base, public ::testing::WithParamInterface<message_param> {
  protected:
    const address_screen& screen() const override { return *std::get<0>(GetParam()); }
};
std::string message_case_name(const ::testing::TestParamInfo<message_param>& info);

}  // namespace qv::test
