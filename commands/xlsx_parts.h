#pragma once
// The XML parts of a workbook's archive, each inflated by libzip and parsed by expat a block at
// a time, and the format's text escapes.
#include <zip.h>

#include <memory>
#include <string>
#include <string_view>

namespace qv::cmd {

// What an XML part's elements are handed to. Names are local (the prefix left off), so the
// transitional and the strict forms of the format, and any prefixes, read alike.
struct xml_handler {
    virtual ~xml_handler() = default;
    virtual void start(std::string_view name, const char** attributes) = 0;
    virtual void end(std::string_view name) = 0;
    virtual void text(const char*, int) {}
    std::string failure;  // set to stop the part with this reason
};

// The value of the attribute whose local name is `name`, or null.
const char* attribute(const char** attributes, std::string_view name);

// Parses the part `name` (found without regard to case) with `h`. A part that is not there is
// `missing` (true: no error); any other failure sets `why`. A part larger than
// workbook_part_limit inflated, or declaring a document type, is refused.
bool parse_part(zip_t* z, const std::string& name, xml_handler& h, bool& missing, std::string& why);

// "xl/" for "xl/workbook.xml".
std::string folder_of(const std::string& part);
// A relationship's target, relative to `folder` or absolute, as a part name.
std::string resolve(const std::string& folder, const std::string& target);

// A text of the format with its _xHHHH_ escapes (a character the XML cannot carry) undone.
void unescape(std::string& s);

struct zip_deleter {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using zip_handle = std::unique_ptr<zip_t, zip_deleter>;

}  // namespace qv::cmd
