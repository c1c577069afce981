#pragma once
// The rules of every stored text and number as the entry screens take them: length, character
// class, upper-casing, the lengths that complete a field, the range of a number. The screens'
// field_spec tables and the importers both read them from here.
#include <cstdint>

namespace qv {

// Which keys a field takes, given the text typed so far and the index of the next character.
enum class char_kind : uint8_t {
    letters,        // A-Z a-z
    text,           // 32-57 (blank to 9), A-Z, a-z
    digits,         // 0-9
    letters_blank,  // A-Z a-z and blank
    description,    // letters and blank anywhere, digits only as the first or second character
    price,          // digits and one decimal point
};

// True when a field of `kind` takes `key` at `index` after `text`. Inline: an import tests
// every character of every value.
inline bool char_allowed(char_kind kind, int key, const char* text, int index) {
    const bool letter = (key >= 65 && key <= 90) || (key >= 97 && key <= 122);
    const bool digit = key >= 48 && key <= 57;
    switch (kind) {
    case char_kind::letters: return letter;
    case char_kind::text: return (key >= 32 && key <= 57) || letter;
    case char_kind::digits: return digit;
    case char_kind::letters_blank: return key == 32 || letter;
    case char_kind::description: return key == 32 || letter || (index < 2 && digit);
    case char_kind::price:
        if (key != '.') return digit;
        for (int i = 0; i < index; ++i)
            if (text[i] == '.') return false;
        return true;
    }
    return false;
}

struct field_rule {
    const char* column;  // the name of the member's column in exported and imported files
    int max;             // most characters the member holds (its char[n] less the NUL)
    char_kind kind;
    bool upper;     // a-z stored as A-Z
    int exact[2];   // the lengths a value must have; {0, 0}: any from 1 to max
    bool trimmed;   // trailing blanks removed when the field is completed
    int low, high;  // the range of a number member; equal: no range beyond the digits
};

namespace rules {

// CATEGOR.DAT
inline constexpr field_rule cat = {"code", 2, char_kind::letters, true, {2, 2}, false, 0, 0};
inline constexpr field_rule cat_desc = {"description", 19, char_kind::description, true, {0, 0}, false, 0, 0};

// VENDOR.DAT and SHIPADDR.DAT share the address members.
inline constexpr field_rule name = {"name", 25, char_kind::text, true, {0, 0}, true, 0, 0};
inline constexpr field_rule street = {"street", 29, char_kind::text, true, {0, 0}, false, 0, 0};
inline constexpr field_rule city = {"city", 19, char_kind::text, true, {0, 0}, false, 0, 0};
inline constexpr field_rule state = {"state", 2, char_kind::letters, true, {2, 2}, false, 0, 0};
inline constexpr field_rule zip = {"zip", 9, char_kind::digits, true, {5, 9}, false, 0, 0};
inline constexpr field_rule phone = {"phone", 10, char_kind::digits, true, {10, 10}, false, 0, 0};
inline constexpr field_rule fax = {"fax", 10, char_kind::digits, true, {10, 10}, false, 0, 0};
inline constexpr field_rule special = {"special", 70, char_kind::text, true, {0, 0}, false, 0, 0};

// INVITEMS.DAT. The supplier keeps trailing blanks: it must equal a vendor's name exactly.
inline constexpr field_rule supplier = {"supplier", 25, char_kind::text, true, {0, 0}, false, 0, 0};
inline constexpr field_rule priority = {"priority", 1, char_kind::digits, true, {0, 0}, false, 0, 9};
inline constexpr field_rule vend_code = {"code", 15, char_kind::text, true, {0, 0}, true, 0, 0};
inline constexpr field_rule category = {"category", 2, char_kind::letters, true, {2, 2}, false, 0, 0};
inline constexpr field_rule description = {"description", 34, char_kind::text, true, {0, 0}, false, 0, 0};
inline constexpr field_rule unit_measure = {"unit", 5, char_kind::text, true, {0, 0}, false, 0, 0};
inline constexpr field_rule price = {"price", 7, char_kind::price, true, {0, 0}, false, 0, 0};
inline constexpr field_rule rop = {"reorder_point", 4, char_kind::digits, true, {0, 0}, false, 0, 9999};
inline constexpr field_rule roq = {"reorder_quantity", 4, char_kind::digits, true, {0, 0}, false, 0, 9999};

// The posting data and the ordered items.
inline constexpr field_rule originate = {"ordered_by", 14, char_kind::letters_blank, true, {0, 0}, false, 0, 0};
inline constexpr field_rule date_part = {"date", 2, char_kind::digits, true, {2, 2}, false, 0, 0};
inline constexpr field_rule quant = {"quantity", 4, char_kind::digits, true, {0, 0}, false, 0, 9999};
inline constexpr field_rule v_code = vend_code;

}  // namespace rules

}  // namespace qv
