#pragma once
// What the contacts commands, their import and the mail command share: the vendors on file,
// a typed vendor name made the key it is on file, and the checks a contact must pass.
#include <string>
#include <string_view>
#include <vector>

#include "commands/cli.h"
#include "commands/table_io.h"
#include "store/mail_records.h"
#include "store/storage.h"

namespace qv::cmd {

// The names of the vendors on file, as UTF-8; false with `error` when VENDOR.DAT cannot be read.
bool vendor_names(std::vector<std::string>& names, std::string& error);

// A vendor's name as typed (UTF-8) made what the vendor screen would store: upper case,
// trailing blanks dropped, the name's rules kept. False with `why`.
bool vendor_key(std::string_view typed, std::string& key, std::string& why);

// Checks each address and the contact name; false with `why` naming what is wrong.
bool check_contact_texts(const std::vector<std::string>& emails, const std::string& name, std::string& why);

// Says each problem of what is kept as "PLACE:LINE: why" on standard error; true when none.
bool report_file_problems(mail_kept kept, const std::vector<tsv_problem>& problems);

// import contacts: the rows of `data` (columns vendor, name, email) checked and put in
// place of the contacts of the same vendors, all or nothing. The command's exit status.
int import_contacts(const cli& c, const std::string& file, const std::string& data, table_format format, bool dry_run);

// export contacts: every contact as a row of vendor, name, email.
bool export_contacts(const cli& c, table_writer& w);
extern const std::vector<std::string> contact_columns;

}  // namespace qv::cmd
