// The address form the vendor and ship-to screens share: modes, messages, field rules and
// the look-up list, run through each screen (instantiated in vendors_test and ship_to_test).
#include <cctype>
#include <filesystem>
#include <string>

#include "store/globals.h"
#include "tests/address_screens.h"

namespace qv::test {

// Plays typed keys through an address screen and checks what the user would see (messages, text,
// colours, cursor) and then the bytes left in the data file. Columns, prompts and messages come
// from the screen under test, so the same bodies serve each one. The rows below are whole
// sessions, each with its messages in order and its effect on the file, and address_messages runs
// them. The other tests queue keys with type_logged and checks with at_key in the order they are
// to happen; nothing is played until the screen is run, so whatever a check captures by reference
// must live until then.
const std::vector<message_case> message_cases = {
    {"add appends the record", "a\rnew co  \r@x\x1bx\x1b", {"%s Added", "%s NOT Added"}, false, "NEW CO"},
    {"add refuses an existing name in any case and with trailing blanks",
     "a\racme  \rx\x1bx\x1b",
     {"%s Already Exists", "%s NOT Added"},
     false,
     nullptr},
    {"a name of blanks only is the empty name", "a\r   \r@x\x1bx\x1b", {"%s Added", "%s NOT Added"}, false, ""},
    {"inner blanks make another name", "a\rac me\r@x\x1bx\x1b", {"%s Added", "%s NOT Added"}, false, "AC ME"},
    {"escape in a later field adds nothing", "a\rnew co\r1 main\x1bx\x1b", {"%s NOT Added"}, false, nullptr},
    {"delete refuses a missing name", "d\rzed\rx\x1b\x1b", {"%s Does NOT Exist"}, false, nullptr},
    {"delete answered N keeps the record", "d\racme\rqnx\x1b\x1b", {"%s NOT Deleted"}, false, nullptr},
    {"delete answered Y drops it", "d\racme\rqyx\x1b\x1b", {"%s Deleted"}, true, nullptr},
    {"edit refuses a missing name", "e\rzed\rx\x1bx\x1b", {"%s Does NOT Exist", "%s NOT Changed"}, false, nullptr},
    {"edit: enter at the first position of every field rewrites it unchanged",
     "e\racme\r#x\x1bx\x1b",
     {"%s Changed", "%s NOT Changed"},
     false,
     nullptr},
    {"edit: typed and all erased keeps the value shown",
     "e\racme\rxyz\b\b\b#x\x1bx\x1b",
     {"%s Changed", "%s NOT Changed"},
     false,
     nullptr},
    {"edit: escape in the name", "e\r\x1bx\x1b", {"%s NOT Changed"}, false, nullptr},
    {"edit: escape in a later field writes nothing", "e\racme\r\rxx\x1bx\x1b", {"%s NOT Changed"}, false, nullptr},
    {"view refuses a missing name", "v\rzed\rx\x1b\x1b", {"%s Does NOT Exist"}, false, nullptr},
    {"view shows the record until a key", "v\racme\rx\x1b\x1b", {}, false, nullptr},
    {"escape ends delete and view silently", "d\r\x1bv\r\x1b\x1b", {}, false, nullptr},
};

// Turns a row's description into a test name, for which the test library takes only letters,
// digits and underscores: "edit: escape in the name" becomes edit_escape_in_the_name. Names must
// be unique within an instantiation, so two rows may not differ in punctuation alone.
std::string message_case_name(const ::testing::TestParamInfo<message_param>& info) {
    std::string name;
    for (const char* p = std::get<1>(info.param).what; *p; ++p) {
        // isalnum is undefined for a negative char, hence the cast.
        const bool word = std::isalnum(static_cast<unsigned char>(*p));
        if (word)
            name += *p;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    return name;
}

// The message lists are compared whole, so an extra message or another order fails too, and a row
// with an empty list demands silence.
TEST_P(address_messages, show_their_messages_and_leave_the_file) {
    const message_case& c = std::get<1>(GetParam());
    ASSERT_TRUE(run(c.keys));
    std::vector<std::string> expected;
    for (const char* m : c.messages) expected.push_back(put(m, screen().place));
    EXPECT_EQ(messages, expected);
    // The fixture is ACME then BOLT, so dropping ACME leaves BOLT alone. Rows that rewrite a
    // record with its own values expect the fixture byte for byte.
    std::string file = c.drops_acme ? screen().record("BOLT") : fixture();
    // Null means nothing is appended, while "" means a record whose name is empty; the row that
    // types only blanks relies on the difference.
    if (c.appends) file += screen().record(c.appends);
    EXPECT_EQ(data(), file);
}

namespace {

// Reads up to the first NUL, so the member at `offset` must be terminated.
std::string text_of(const std::string& record, size_t offset) { return record.c_str() + offset; }

// `text` may not be longer than `width`: the subtraction is unsigned and would wrap to a huge
// count.
std::string padded(const std::string& text, size_t width) { return text + std::string(width - text.size(), ' '); }

// Both rows are included.
void expect_window_blank(int first, int last) {
    for (int row = first; row <= last; ++row) EXPECT_EQ(row_text(row), "") << "row " << row;
}

}  // namespace

TEST_P(address_modes, full_fields_drop_keys_and_fixed_lengths_wait) {
    const address_screen& s = screen();
    // One character too many goes into the name (26 for 25), the street (30 for 29) and the city
    // (20 for 19). Enter after a lone "t" must not leave the state, and the "1" and the blank are
    // dropped, so "x" completes TX. In the zip, Enter after 4 and after 8 digits is likewise
    // ignored.
    type_logged("a\r" + std::string(26, 'q') + "\r" + std::string(30, 's') + "\r" + std::string(20, 'c') + "\r" +
                "t\r1 x\r1234\r5678\r9\r");
    at_key([&s] {
        EXPECT_EQ(text_at(s.name_column, 6, 26), std::string(25, 'Q') + " ");
        EXPECT_EQ(text_at(18, 7, 30), std::string(29, 'S') + " ");
        EXPECT_EQ(text_at(8, 8, 20), std::string(19, 'C') + " ");
        EXPECT_EQ(text_at(48, 8, 2), "TX");
        EXPECT_EQ(text_at(56, 8, 21), "Zip Code : 12345-6789");
        // The label takes 11 cells from column 56, so the digits lie in 67 to 71 and 73 to 76; the
        // dash at 72 is not part of the coloured field.
        EXPECT_EQ(bg_at(67, 8), 1);
        EXPECT_EQ(bg_at(72, 8), 0);
        EXPECT_EQ(bg_at(76, 8), 1);
    });
    type_logged(std::string(s.rest) + "x\x1bx\x1b");
    ASSERT_TRUE(run_screen(s.screen, ""));
    EXPECT_EQ(messages, (std::vector<std::string>{put("%s Added", s.place), put("%s NOT Added", s.place)}));
    std::string r = s.record(std::string(25, 'Q').c_str());
    r = patched(r, street_at, std::string(29, 'S').c_str());
    r = patched(r, city_at, std::string(19, 'C').c_str());
    r = patched(r, state_at, "TX");
    // The dash belongs to the mask only; the file gets the nine digits alone.
    r = patched(r, zip_at, "123456789");
    EXPECT_EQ(data(), fixture() + r);
}

TEST_P(address_modes, view_shows_zips_of_five_and_nine_digits_in_the_mask) {
    const address_screen& s = screen();
    const std::string five = patched(s.record("FIVE"), zip_at, "12345");
    // Written directly to the disk, so the restart has to follow before any key is played.
    write_file(s.file, five + patched(s.record("NINE"), zip_at, "123456789"));
    restart();
    type_logged("v\rfive\r");
    at_key([&] {
        EXPECT_EQ(text_at(s.name_column, 6, 5), "FIVE ");
        EXPECT_EQ(text_at(18, 7, 29), padded(text_of(five, street_at), 29));
        EXPECT_EQ(text_at(8, 8, 19), padded(text_of(five, city_at), 19));
        EXPECT_EQ(text_at(48, 8, 2), text_of(five, state_at));
        // A five-digit zip keeps the dash, with four blanks after it.
        EXPECT_EQ(text_at(67, 8, 10), "12345-    ");
        EXPECT_EQ(text_at(27, 23, 25), "PRESS ANY KEY TO CONTINUE");
    });
    type_logged("x");
    at_key([&] {
        EXPECT_EQ(text_at(18, 7, 29), std::string(29, ' '));  // cleared for the next name
    });
    type_logged("nine\r");
    at_key([&] { EXPECT_EQ(text_at(67, 8, 10), "12345-6789"); });
    type_logged("x\x1b\x1b");
    ASSERT_TRUE(run_screen(s.screen, ""));
    EXPECT_TRUE(messages.empty());
}

TEST_P(address_modes, add_shift_tab_from_the_street_asks_the_name_again) {
    const address_screen& s = screen();
    type_logged("a\racme2\r" + shift_tab);
    at_key([&s] {
        EXPECT_EQ(text_at(s.name_column, 6, 6), "ACME2 ");  // still shown, typed again from its start
        EXPECT_EQ(video.cursor_x, s.name_column);
        EXPECT_EQ(video.cursor_y, 6);
    });
    // BOLT typed over ACME2 must be refused as existing. Had the entry kept the old tail, the name
    // would be BOLT2 and be accepted.
    type_logged(expand("bolt\rxnewname\r@x\x1bx\x1b", s));
    ASSERT_TRUE(run_screen(s.screen, ""));
    EXPECT_EQ(messages, (std::vector<std::string>{put("%s Already Exists", s.place), put("%s Added", s.place),
                                                  put("%s NOT Added", s.place)}));
    EXPECT_EQ(data(), fixture() + s.record("NEWNAME"));
}

TEST_P(address_modes, edit_rewrites_the_changed_field_in_place) {
    const address_screen& s = screen();
    std::string keys = "e\racme\r";
    type_logged(keys);
    at_key([&] {
        EXPECT_EQ(text_at(18, 7, 29), padded(text_of(s.record("ACME"), street_at), 29));
        EXPECT_EQ(text_at(48, 8, 2), "IL");
    });
    // One Enter for each of the s.members fields: two keep the street and the city, "ca" replaces
    // the state, and the remaining s.members - 2 end it and pass the later fields.
    type_logged("\r\rca" + std::string(static_cast<size_t>(s.members) - 2, '\r') + "x\x1bx\x1b");
    ASSERT_TRUE(run_screen(s.screen, ""));
    EXPECT_EQ(messages, (std::vector<std::string>{put("%s Changed", s.place), put("%s NOT Changed", s.place)}));
    // Only the state differs and ACME is still first, so the record was overwritten where it lay.
    EXPECT_EQ(data(), patched(s.record("ACME"), state_at, "CA") + s.record("BOLT"));
}

TEST_P(address_modes, edit_shift_tab_in_the_street_blanks_every_field_and_asks_a_name) {
    const address_screen& s = screen();
    // The "12" is typed into ACME's street and must be lost with the rest when the form goes back
    // to the name.
    type_logged("e\racme\r12" + shift_tab);
    at_key([&s] {
        EXPECT_EQ(text_at(s.name_column, 6, 25), std::string(25, ' '));
        EXPECT_EQ(text_at(18, 7, 29), std::string(29, ' '));
        EXPECT_EQ(text_at(67, 8, 10), "     -    ");
        EXPECT_EQ(bg_at(18, 7), 1);
        EXPECT_EQ(video.cursor_x, s.name_column);
        EXPECT_EQ(video.cursor_y, 6);
    });
    type_logged(expand("bolt\r#x\x1bx\x1b", s));
    ASSERT_TRUE(run_screen(s.screen, ""));
    EXPECT_EQ(messages, (std::vector<std::string>{put("%s Changed", s.place), put("%s NOT Changed", s.place)}));
    // BOLT is rewritten with its own values; anything left over from ACME or the "12" would show
    // here.
    EXPECT_EQ(data(), fixture());
}

TEST_P(address_modes, delete_asks_then_drops_every_record_of_the_name) {
    const address_screen& s = screen();
    // ACME stands on both sides of BOLT, so a delete that stopped at the first match would leave
    // one behind.
    seed({"ACME", "BOLT", "ACME"});
    type_logged("d\racme\r");
    at_key([&s] {
        const int length = static_cast<int>(std::strlen(s.prompt));
        EXPECT_EQ(text_at(s.prompt_column, 15, length), s.prompt);
        EXPECT_EQ(video_attr(s.prompt_column, 15), 0x40);
        // The cell just past the prompt has no background colour, so the highlight ends with the
        // text.
        EXPECT_EQ(video_attr(s.prompt_column + length, 15) & 0x70, 0);
        EXPECT_EQ(text_at(48, 8, 2), "IL");  // the record is shown while asked
    });
    type_logged("yx\x1b\x1b");
    ASSERT_TRUE(run_screen(s.screen, ""));
    EXPECT_EQ(messages, std::vector<std::string>{put("%s Deleted", s.place)});
    EXPECT_EQ(data(), s.record("BOLT"));
    // The kept records pass through the scratch file, which stays behind with the same bytes as
    // the new data file.
    EXPECT_EQ(file_bytes("data/sysmaint.tmp"), s.record("BOLT"));
}

TEST_P(address_modes, delete_ends_the_program_when_the_scratch_file_cannot_be_opened) {
    // A directory of that name makes the open fail whatever the user's permissions.
    std::filesystem::create_directory(path("data/sysmaint.tmp"));
    // The exit happens in a child process; the check after it reads the file that child left,
    // which must be untouched although the delete was confirmed.
    EXPECT_EXIT(run("d\racme\ry"), ::testing::ExitedWithCode(5), "Error Opening  -->  SYSMAINT.TMP");
    EXPECT_EQ(data(), fixture());
}

TEST_P(address_look, a_full_page_waits_then_a_key_leaves_the_window_empty) {
    // Exactly one full page: it still waits for a key, and the page after it is empty.
    seed_count(24);
    type_logged("a\r~");
    at_key([this] {
        expect_first_page();
        EXPECT_EQ(text_at(27, 23, 25), "PRESS ANY KEY TO CONTINUE");
    });
    type_logged("x");
    at_key([this] {
        expect_window_blank(13, 20);
        expect_back_at_the_name();
    });
    ASSERT_TRUE(run("\x1bx\x1b"));
}

TEST_P(address_look, the_twenty_fifth_name_stands_alone_and_a_full_name_also_lists) {
    seed_count(25);
    // The name is already full at 25 characters, yet the look-up key must still act rather than be
    // dropped as a 26th.
    type_logged("a\r" + std::string(25, 'q') + "~");
    at_key([this] { expect_first_page(); });
    type_logged("x");
    at_key([this] {
        EXPECT_EQ(row_text(13), "N25");
        expect_window_blank(14, 20);
        expect_back_at_the_name();
    });
    type_logged("z");
    at_key([this] { EXPECT_EQ(text_at(screen().name_column, 6, 2), "Z "); });  // entry starts over
    ASSERT_TRUE(run("\x1bx\x1b"));
}

TEST_P(address_look, escape_at_the_prompt_keeps_the_first_page) {
    seed_count(25);
    // Escape at the page prompt stops the listing, so N25 is never shown and the first page stays;
    // another key would have gone on to it.
    type_logged("a\rab~\x1b");
    at_key([this] {
        expect_first_page();
        expect_back_at_the_name();
        EXPECT_EQ(text_at(screen().name_column, 6, 2), "AB");  // typed text stays shown
    });
    ASSERT_TRUE(run("\x1bx\x1b"));
}

TEST_P(address_look, an_empty_file_blanks_the_window_and_returns_at_once) {
    seed({});
    // No key is queued to answer a prompt: with no names the look-up must come back without
    // waiting.
    type_logged("a\r~");
    at_key([this] {
        expect_window_blank(13, 20);
        expect_back_at_the_name();
    });
    ASSERT_TRUE(run("\x1bx\x1b"));
}

}  // namespace qv::test
