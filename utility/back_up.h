#pragma once
// The data back-up offered on the way out.
#include <string>

namespace qv {

void back_up();

// The archiver back_up starts: --archiver, else the shipped quorvane-archiver.
std::string archiver_path();
// The directory that plays drive A: (--backup-to, else ROOT-backup beside the data root, so
// ~/purchase-backup for ~/purchase), handed to the
// archiver as QUORVANE_BACKUP_DIR.
std::string backup_directory();

}  // namespace qv
