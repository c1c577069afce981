#pragma once
// What the command line chose: where the data lives and where the devices and helper
// programs are. Set once by main() (or a test) before open_files().
#include <string>

namespace qv {

struct settings {
    std::string root;           // the directory that plays \purchase
    std::string lpt[3];         // printer targets for ports 1 and 2 ([0] unused); empty: default
    std::string archiver;       // the back-up archiver; empty: the shipped one
    std::string backup_to;      // the directory that plays drive A:; empty: default
    int backup_keep = 5;        // dated copies of earlier archives the back-up keeps
    std::string shell;          // the command interpreter of choice 12; empty: login shell
    std::string paper;          // PDF paper, "a4" or "letter"; empty: the locale's
    std::string pdf_layout;     // POs through a PDF target, "document" or "form"; empty: document
    bool use_database = false;  // --database given: the data is in PostgreSQL, not under root
    std::string database;       // its libpq URI or keyword string; empty: the PG* variables
};

extern settings app_settings;

// $HOME/NAME (./NAME without a home): where the data and the back-up live by default.
std::string in_home(const char* name);
// The back-up directory of a data root when none is chosen: ROOT-backup beside it (so
// ~/purchase-backup for ~/purchase), which keeps each root's back-ups apart.
std::string default_backup_directory(const std::string& root);
// Makes the data root `chosen`, or ~/purchase when it is empty, without trailing slashes.
void choose_root(const std::string& chosen);
// The directory that plays drive A: (--backup-to, else ~/purchase-backup), absolute.
std::string chosen_backup_directory();
// Where the program's logs go (purback.log, printer.log): the back-up directory, or the data
// root while that directory was never made.
std::string log_directory();

}  // namespace qv
