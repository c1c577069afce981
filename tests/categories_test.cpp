// The category screen: its modes through the real screen, the code and description rules,
// the list with its paging, and the refusal to delete a category that products use.
#include <string>
#include <vector>

#include "master/categories.h"
#include "store/globals.h"
#include "store/paths.h"
#include "tests/master_steps.h"

namespace qv::test {
namespace {

class category_screen : public data_root {
  protected:
    // The file is the records' bytes one after another, with no header or separator. The restart
    // follows the write so that the screen works on the new file.
    void with_categories(const std::vector<cat_code>& records) {
        std::string bytes;
        for (const cat_code& c : records) bytes += bytes_of(c);
        write_file(categor_dat, bytes);
        restart();
    }
    std::string categories_file() const { return file_bytes(categor_dat); }
    // Plays the steps to the end of the screen. Keys and checks a test has queued beforehand come
    // first, so a test can queue its opening, look at the screen and pass the closing keys here.
    // Leftover keys mean the screen returned earlier than the script expected.
    void run(const std::vector<std::string>& script) {
        queue(script);
        ASSERT_TRUE(run_screen(categories, ""));
        EXPECT_EQ(keys_left(), 0u);
    }
};

const cat_code hardware = cat_rec("AB", "HARDWARE");
const cat_code paper = cat_rec("CD", "PAPER");

TEST_F(category_screen, draws_the_layout) {
    at_key([] {
        EXPECT_EQ(text_at(26, 1, 27), "MAINTAIN PRODUCT CATEGORIES");
        EXPECT_EQ(video_attr(26, 1), make_attr(4, 7));
        EXPECT_EQ(text_at(1, 2, 6), "MODE :");
        EXPECT_EQ(fg_at(1, 2), 14);
        EXPECT_EQ(text_at(11, 2, 39), "A = Add, D = Delete, E = Edit, V = View");
        EXPECT_EQ(fg_at(11, 2), 14);
        EXPECT_EQ(text_at(21, 6, 38), "Press ~ For A List Of Valid Categories");
        EXPECT_EQ(fg_at(21, 6), 14);
        // A plain char may be signed, and character 176 would then compare as -80.
        EXPECT_EQ(static_cast<unsigned char>(text_at(1, 8, 1)[0]), 176);
        EXPECT_EQ(text_at(33, 8, 14), "LOOK-UP WINDOW");
        EXPECT_EQ(fg_at(33, 8), 14);
        EXPECT_EQ(static_cast<unsigned char>(text_at(80, 21, 1)[0]), 176);
        EXPECT_EQ(text_at(1, 6, 15), "Category Code :");
        EXPECT_EQ(fg_at(1, 6), 2);
        EXPECT_EQ(text_at(1, 7, 22), "Category Description :");
        EXPECT_EQ(fg_at(1, 7), 2);
        EXPECT_EQ(bg_at(8, 2), 1);
        // The blue background marks the cells of an entry field, and the cells on either side must
        // not have it: 17 and 18 make the two-letter code, 24 to 42 the nineteen cells of the
        // description.
        EXPECT_EQ(bg_at(16, 6), 0);
        EXPECT_EQ(bg_at(17, 6), 1);
        EXPECT_EQ(bg_at(18, 6), 1);
        EXPECT_EQ(bg_at(19, 6), 0);
        EXPECT_EQ(bg_at(24, 7), 1);
        EXPECT_EQ(bg_at(42, 7), 1);
        EXPECT_EQ(bg_at(43, 7), 0);
        EXPECT_EQ(text_at(10, 22, 11), "ALL ENTRIES");
        EXPECT_EQ(text_at(1, 24, 4), " TAB");
        EXPECT_EQ(video.cursor_x, 8);
        EXPECT_EQ(video.cursor_y, 2);
    });
    // Escape at the mode question leaves the screen.
    run({esc});
}

struct mode_case {
    const char* name;
    std::vector<std::string> script;
    // The records expected in the whole file afterwards, in their order.
    std::vector<cat_code> after;
};

class category_modes : public category_screen, public ::testing::WithParamInterface<mode_case> {};

TEST_P(category_modes, messages_and_file) {
    with_categories({hardware, paper});
    run(GetParam().script);
    std::string expected;
    for (const cat_code& c : GetParam().after) expected += bytes_of(c);
    // Comparing the complete bytes also catches a record that moved, a second copy, or remains of
    // an old description.
    EXPECT_EQ(categories_file(), expected);
}

// In add_appends, "a\r" picks the mode, "ef\r" the code and "12 tools\r" the description; "x"
// closes the box. The mode then asks for another code, where escape gives the NOT Added box, and
// the last escape leaves the screen. Delete and view show no box on that way out, so their scripts
// end with two escapes. In the shorter-description case BOX and its terminator cover four bytes of
// PAPER, so an R left behind would fail the comparison.
const mode_case mode_cases[] = {
    {"add_appends",
     {"a\r", "ef\r", "12 tools\r", "!Category Added", "x", esc, "!Category NOT Added", "x", esc},
     {hardware, paper, cat_rec("EF", "12 TOOLS")}},
    {"add_refuses_an_existing_code",
     {"a\r", "ab\r", "!Category Already Exists", "x", esc, "!Category NOT Added", "x", esc},
     {hardware, paper}},
    {"add_shift_tab_returns_to_the_code",
     {"a\r", "ef\r", "xyz", shift_tab, "gh\r", "misc\r", "!Category Added", "x", esc, "!Category NOT Added", "x", esc},
     {hardware, paper, cat_rec("GH", "MISC")}},
    {"add_escape_in_the_description", {"a\r", "ef\r", "new", esc, "!Category NOT Added", "x", esc}, {hardware, paper}},
    {"delete_refuses_a_missing_code", {"d\r", "zz\r", "!Category Does NOT Exist", "x", esc, esc}, {hardware, paper}},
    {"delete_declined", {"d\r", "ab\r", "q", "n", "!Category NOT Deleted", "x", esc, esc}, {hardware, paper}},
    {"delete_confirmed", {"d\r", "ab\r", "Y", "!Category Deleted", "x", esc, esc}, {paper}},
    {"edit_rewrites_in_place",
     {"e\r", "ab\r", "fasteners\r", "!Category Changed", "x", esc, "!Category NOT Changed", "x", esc},
     {cat_rec("AB", "FASTENERS"), paper}},
    {"edit_to_a_shorter_description_leaves_nothing_of_the_old",
     {"e\r", "cd\r", "box\r", "!Category Changed", "x", esc, "!Category NOT Changed", "x", esc},
     {hardware, cat_rec("CD", "BOX")}},
    {"edit_enter_on_the_empty_description",
     {"e\r", "cd\r", "\r", "!Category NOT Changed", "x", esc, "!Category NOT Changed", "x", esc},
     {hardware, paper}},
    {"edit_typed_and_erased_keeps_the_record",
     {"e\r", "cd\r", "zz" + bs + bs + "\r", "!Category NOT Changed", "x", esc, "!Category NOT Changed", "x", esc},
     {hardware, paper}},
    {"edit_shift_tab_changes_nothing",
     {"e\r", "cd\r", "box" + shift_tab, "!Category NOT Changed", "x", esc, "!Category NOT Changed", "x", esc},
     {hardware, paper}},
    {"edit_escape_in_the_description",
     {"e\r", "cd\r", "box", esc, "!Category NOT Changed", "x", esc},
     {hardware, paper}},
    {"edit_refuses_a_missing_code",
     {"e\r", "zz\r", "!Category Does NOT Exist", "x", esc, "!Category NOT Changed", "x", esc},
     {hardware, paper}},
    {"view_refuses_a_missing_code", {"v\r", "zz\r", "!Category Does NOT Exist", "x", esc, esc}, {hardware, paper}},
};

// Test names may hold letters, digits and underscores and must differ within the table, which is
// why the cases are named in this form.
INSTANTIATE_TEST_SUITE_P(table, category_modes, ::testing::ValuesIn(mode_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(category_screen, delete_asks_shows_progress_and_keeps_the_rest_in_order) {
    with_categories({hardware, paper, cat_rec("EF", "TOOLS")});
    queue({"d\r", "cd\r"});
    at_key([] {
        // All nineteen cells are compared, so the blanks after PAPER must be painted too.
        EXPECT_EQ(text_at(24, 7, 19), "PAPER              ");
        EXPECT_EQ(video_attr(24, 7), make_attr(15, 1));
        EXPECT_EQ(text_at(25, 15, 31), "  Delete Category? (Y) or (N)  ");
        EXPECT_EQ(video_attr(25, 15), make_attr(0, 4));
    });
    queue({"y", "!Category Deleted", "x"});
    at_key([] {  // the next code is asked for on blank fields
        EXPECT_EQ(row_text(15), "");
        EXPECT_EQ(text_at(17, 6, 2), "  ");
        EXPECT_EQ(text_at(24, 7, 19), std::string(19, ' '));
    });
    run({esc, esc});
    EXPECT_EQ(categories_file(), bytes_of(hardware) + bytes_of(cat_rec("EF", "TOOLS")));
    // The remaining records pass through the scratch file, which stays behind with the same
    // content as the new category file.
    EXPECT_EQ(file_bytes(sysmaint_tmp), categories_file());
    // A later add still appends at the end.
    run({"a\r", "cd\r", "paper\r", "!Category Added", "x", esc, "!Category NOT Added", "x", esc});
    // There is no restart in between: the add has to find the end of the file that the delete has
    // just rewritten. CD comes back after EF, not in its old place.
    EXPECT_EQ(categories_file(), bytes_of(hardware) + bytes_of(cat_rec("EF", "TOOLS")) + bytes_of(paper));
}

TEST_F(category_screen, deleting_the_only_category_leaves_an_empty_file) {
    with_categories({paper});
    run({"d\r", "cd\r", "y", "!Category Deleted", "x", esc, esc});
    EXPECT_EQ(categories_file(), "");
    // Even with no record left to keep, the scratch file is made.
    EXPECT_TRUE(std::filesystem::exists(path(sysmaint_tmp)));
}

TEST_F(category_screen, view_shows_the_description_until_a_key) {
    with_categories({hardware, paper});
    queue({"v\r", "cd\r"});
    at_key([] {
        EXPECT_EQ(text_at(17, 6, 2), "CD");
        EXPECT_EQ(text_at(24, 7, 5), "PAPER");
        EXPECT_EQ(video_attr(24, 7), make_attr(15, 1));
        EXPECT_EQ(text_at(27, 23, 25), "PRESS ANY KEY TO CONTINUE");
    });
    // The "x" ends the wait, the first escape leaves the code field and the second the screen.
    run({"x", esc, esc});
}

TEST_F(category_screen, edit_shows_the_stored_description_and_restores_it_when_erased) {
    with_categories({hardware, paper});
    queue({"e\r", "cd\r"});
    at_key([] { EXPECT_EQ(text_at(24, 7, 6), "PAPER "); });
    // The stored text is shown as a starting value, not as typed input, so one letter replaces all
    // of it. Erasing that letter leaves nothing typed, and enter then brings PAPER back and
    // changes no record.
    queue({"z"});
    at_key([] { EXPECT_EQ(text_at(24, 7, 6), "Z     "); });  // the stored text goes at the first key
    queue({bs, "\r"});
    at_key([] { EXPECT_EQ(text_at(24, 7, 6), "PAPER "); });
    run({"!Category NOT Changed", "x", esc, "!Category NOT Changed", "x", esc});
    EXPECT_EQ(categories_file(), bytes_of(hardware) + bytes_of(paper));
}

TEST_F(category_screen, code_takes_two_letters_upper_cased_and_nothing_else) {
    // After one letter neither enter, a digit nor shift-tab has any effect, so the field still
    // shows A with the cursor on its second cell.
    queue({"a\r", "a", "\r", "1", shift_tab});
    at_key([] {
        EXPECT_EQ(text_at(17, 6, 2), "A ");
        EXPECT_EQ(video.cursor_x, 18);
    });
    queue({"b", "c", "9"});
    at_key([] {
        EXPECT_EQ(text_at(17, 6, 2), "AB");
        EXPECT_EQ(video.cursor_x, 19);  // a full field ignores further letters
        // The second letter fills the field but does not finish it: the description is still blank
        // until enter is pressed.
        EXPECT_EQ(text_at(24, 7, 1), " ");
    });
    // Shift-tab is ignored in a full field as well; the enter after it goes on to the description.
    run({shift_tab, "\r", "x\r", "!Category Added", "k", esc, "!Category NOT Added", "k", esc});
    EXPECT_EQ(categories_file(), bytes_of(cat_rec("AB", "X")));
}

struct description_case {
    const char* name;
    std::string keys;
    // The description as the file must hold it, upper-cased and without the ignored keys.
    const char* stored;
};

class category_description : public category_screen, public ::testing::WithParamInterface<description_case> {};

TEST_P(category_description, stored_as) {
    // No categories are written first, so the file must end up holding this one record and nothing
    // else.
    run({"a\r", "gh\r", GetParam().keys, "!Category Added", "x", esc, "!Category NOT Added", "x", esc});
    cat_code c = cat_rec("GH", GetParam().stored);
    EXPECT_EQ(categories_file(), bytes_of(c));
}

// A digit counts in the first two cells and is dropped after them: in "a1b2" the 1 falls in cell
// two and stays, the 2 would be in cell four and goes, leaving A1B. In "ab 12" both digits come
// too late, but the blank before them is kept. The long case types 21 letters, of which the first
// nineteen, A to S, are stored.
const description_case description_cases[] = {
    {"two_digits_a_blank_and_letters", "12 bolts\r", "12 BOLTS"},
    {"digits_after_the_second_cell_are_ignored", "ab 12\r", "AB "},
    {"a_digit_in_the_second_cell", "a1b2\r", "A1B"},
    {"marks_are_ignored", "a.-/!b\r", "AB"},
    {"nineteen_fill_the_field_a_twentieth_is_ignored", "abcdefghijklmnopqrstu\r", "ABCDEFGHIJKLMNOPQRS"},
    {"enter_on_nothing_waits", "\r\tx\r", "X"},
    {"tab_completes_like_enter", "wire\t", "WIRE"},
};

INSTANTIATE_TEST_SUITE_P(rules, category_description, ::testing::ValuesIn(description_cases),
                         [](const auto& info) { return std::string(info.param.name); });

std::vector<cat_code> numbered_categories(int count) {
    std::vector<cat_code> out;
    for (int i = 0; i < count; ++i) {
        // The codes count like two-digit numbers in base 26: i = 36 gives 36 / 26 = 1 and 36 % 26
        // = 10, so BK, with the description DESC 37. This holds for up to 676 categories.
        char code[3] = {static_cast<char>('A' + i / 26), static_cast<char>('A' + i % 26), 0};
        std::string desc = "DESC " + std::to_string(i + 1);
        out.push_back(cat_rec(code, desc.c_str()));
    }
    return out;
}

TEST_F(category_screen, list_pages_by_three_columns_of_twelve) {
    // One more than a page of 3 x 12 = 36, so the second page holds a single entry.
    with_categories(numbered_categories(37));
    queue({"v\r", "~"});
    at_key([] {
        EXPECT_EQ(text_at(1, 9, 10), "AA  DESC 1");
        EXPECT_EQ(text_at(1, 20, 11), "AL  DESC 12");
        EXPECT_EQ(text_at(28, 9, 11), "AM  DESC 13");
        EXPECT_EQ(text_at(56, 9, 11), "AY  DESC 25");
        EXPECT_EQ(text_at(56, 20, 11), "BJ  DESC 36");
        EXPECT_EQ(video_attr(1, 9), make_attr(15, 0));
        EXPECT_EQ(text_at(27, 23, 25), "PRESS ANY KEY TO CONTINUE");
    });
    queue({" "});
    at_key([] {
        // The rest of the first page must be gone: row 10 and the second column are blank again.
        EXPECT_EQ(text_at(1, 9, 11), "BK  DESC 37");
        EXPECT_EQ(row_text(10), "");
        EXPECT_EQ(text_at(28, 9, 11), std::string(11, ' '));
        EXPECT_EQ(row_text(23), "");  // no wait at the end of the file
        EXPECT_EQ(text_at(17, 6, 2), "  ");
        EXPECT_EQ(bg_at(17, 6), 1);
        EXPECT_EQ(video.cursor_x, 17);
    });
    // The field works as before after the list: the code just seen is typed in and its record
    // shown.
    run({"bk\r", "x", esc, esc});
}

TEST_F(category_screen, list_escape_at_the_prompt_keeps_the_page_and_the_field) {
    // More than one page, so that the list stops at its prompt and there is something to escape
    // from.
    with_categories(numbered_categories(40));
    queue({"v\r", "a", "~", esc});
    at_key([] {
        EXPECT_EQ(text_at(56, 20, 11), "BJ  DESC 36");
        EXPECT_EQ(row_text(23), "");
        EXPECT_EQ(text_at(17, 6, 2), "A ");
        EXPECT_EQ(video.cursor_x, 17);  // typing starts again at the first cell
    });
    // The A still on the screen is not part of the new entry: the typing replaces it and finds BK,
    // not a code beginning with A.
    queue({"bk\r"});
    at_key([] { EXPECT_EQ(text_at(24, 7, 7), "DESC 37"); });
    run({"x", esc, esc});
}

TEST_F(category_screen, list_of_an_empty_file_blanks_the_window_and_returns) {
    queue({"d\r", "~"});
    at_key([] {
        // Rows 9 to 20 are the inside of the look-up window, between its borders on rows 8 and 21.
        for (int row = 9; row <= 20; ++row) EXPECT_EQ(row_text(row), "") << row;
        EXPECT_EQ(row_text(23), "");
        EXPECT_EQ(text_at(17, 6, 2), "  ");
    });
    run({esc, esc});
}

TEST_F(category_screen, list_from_a_full_code_field) {
    with_categories({hardware, paper});
    // A full field ignores more letters but must still take the list key. When the list has run to
    // its end, the XY typed before is gone.
    queue({"e\r", "xy", "~"});
    at_key([] {
        EXPECT_EQ(text_at(1, 9, 12), "AB  HARDWARE");
        EXPECT_EQ(text_at(1, 10, 9), "CD  PAPER");
        EXPECT_EQ(text_at(17, 6, 2), "  ");
    });
    run({esc, "!Category NOT Changed", "x", esc});
}

TEST_F(category_screen, a_category_with_products_is_kept_until_they_are_gone) {
    with_categories({hardware, paper});
    write_file(invitems_dat, bytes_of(product_rec("CD", "ACME", "P1", 1, "COPY PAPER", "BOX", 2.5f, 1, 2)));
    restart();
    // Two boxes follow one another, each closed by its own key, and the question about deleting is
    // never reached: the script has no Y for it.
    run({"d\r", "cd\r", "!This Category Contains Products", "x", "!Delete Products Under This Category First", "x", esc,
         esc});
    EXPECT_EQ(categories_file(), bytes_of(hardware) + bytes_of(paper));

    // The remaining product belongs to AB, so products in other categories must not hold CD back.
    write_file(invitems_dat, bytes_of(product_rec("AB", "ACME", "P2", 1, "NAILS", "BOX", 2.5f, 1, 2)));
    restart();
    run({"d\r", "cd\r", "y", "!Category Deleted", "x", esc, esc});
    EXPECT_EQ(categories_file(), bytes_of(hardware));
}

TEST_F(category_screen, delete_ends_the_program_when_the_scratch_file_cannot_be_made) {
    with_categories({hardware, paper});
    // A directory under the scratch file's name makes opening it for writing fail whatever the
    // permissions of the user running the tests.
    std::filesystem::create_directory(path(sysmaint_tmp));
    // The statement runs in a child process, so the exit ends that process and not the test run.
    // Both the exit code 5 and the message on standard error must match.
    EXPECT_EXIT(
        {
            queue({"d\r", "ab\r", "y"});
            run_screen(categories, "");
        },
        ::testing::ExitedWithCode(5), "Error Opening  -->  SYSMAINT.TMP");
    // The child worked on the same files on disk, so this shows that the program gave up before it
    // touched the category file.
    EXPECT_EQ(categories_file(), bytes_of(hardware) + bytes_of(paper));
}

}  // namespace
}  // namespace qv::test
