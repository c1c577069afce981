#pragma once
// The CSV dialects spreadsheets write: the separator (comma, semicolon, tab), the decimal
// mark of numbers (point or comma) and the encoding (UTF-8 with or without a byte-order mark,
// or a single-byte code page of older programs), found from the file or given as options.
#include <string>
#include <string_view>
#include <vector>

#include "commands/input_file.h"

namespace qv::cmd {

enum class text_encoding { utf8, cp1252, latin1 };

struct csv_dialect {
    char separator = ',';
    bool separator_given = false;  // by --delimiter; else found from the header
    bool decimal_comma = false;
    text_encoding encoding = text_encoding::utf8;
};

// --delimiter's argument: one of , ; and a tab (also written \t, tab, comma, semicolon).
bool parse_separator(const char* text, char& separator);
// --encoding's argument: utf-8, cp1252 (windows-1252) or latin1 (iso-8859-1), any case.
bool parse_encoding(const char* text, text_encoding& encoding);
// The separator as a message shows it: ',' ';' or "tab".
std::string separator_name(char separator);

// The separator of a header line (without its line end): of comma, semicolon and tab, the one
// that splits it into the most of the expected `names`, then into the most fields; a comma
// when none splits it.
char find_separator(std::string_view header, const std::vector<std::string>& names);

// Turns single-byte text into UTF-8 block by block (UTF-8 input passes as it is, less a
// leading byte-order mark, which also makes a file UTF-8 whatever was given).
class text_decoder {
  public:
    explicit text_decoder(text_encoding encoding) : encoding_(encoding) {}
    // Appends the UTF-8 of `block` to `out`; false with `why` for a byte the code page lacks.
    bool decode(std::string_view block, std::string& out, std::string& why);

  private:
    text_encoding encoding_;
    bool started_ = false;
};

// The bytes of another source turned into UTF-8 as they are read. A byte the code page lacks
// ends the reading with an error naming it, once the text before it is read.
class decoded_source : public byte_source {
  public:
    decoded_source(byte_source& in, text_encoding encoding) : in_(in), decoder_(encoding) {}
    long read(char* into, size_t size) override;

  private:
    byte_source& in_;
    text_decoder decoder_;
    std::string raw_, decoded_;
    size_t at_ = 0;        // of decoded_ handed over
    std::string failure_;  // the error to give once decoded_ is handed over
};

// The UTF-8 `text` in `encoding`, appended to `out`; false with `why` naming a character the
// code page lacks.
bool encode_text(std::string_view text, text_encoding encoding, std::string& out, std::string& why);

// A number as read with a decimal comma ("3,50") into its C form ("3.50"); false when it holds
// a point, which such a file uses only to group thousands.
bool from_decimal_comma(std::string_view value, std::string& out);
// A C-locale number with its point made a comma.
void to_decimal_comma(std::string& value);

}  // namespace qv::cmd
