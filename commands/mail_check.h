#pragma once
// The check of the files kept for sending POs by mail: the contacts and the record of
// mailed POs.
#include <cstdio>

#include "commands/root_check.h"

namespace qv::cmd {

// Reports to `out`, one line each: lines that cannot be read, addresses that are not
// addresses, contacts of vendors not on file, POs recorded that are not stored, hand-offs
// cut short. Counts the problems and the files read (nothing is repaired).
check_counts check_mail_files(FILE* out);

}  // namespace qv::cmd
