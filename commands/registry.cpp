/*
 * Ties each subcommand's name to its summary line and to the function that runs it, in one table
 * that ends with a null row and is searched from the top.
 */
#include <cstring>

#include "commands/command.h"

namespace qv::cmd {

// Declared here by hand, so a definition with other parameters or in another namespace still
// compiles and fails only at link time.
int run_export(int argc, char** argv);
int run_import(int argc, char** argv);
int run_check(int argc, char** argv);
int run_restore(int argc, char** argv);
int run_po(int argc, char** argv);
int run_history(int argc, char** argv);
int run_spend(int argc, char** argv);
int run_contacts(int argc, char** argv);
int run_mail(int argc, char** argv);
int run_config(int argc, char** argv);
int run_copy(int argc, char** argv);

// A new row goes before the null one, whose null name is what ends the search.
const command commands[] = {
    {"export", "write records as CSV or JSON", run_export},
    {"import", "append records from CSV or JSON, checked as the screens check them", run_import},
    {"check", "report what is wrong with the data files (--repair: mend what loses nothing)", run_check},
    {"restore", "put back the data of a back-up archive", run_restore},
    {"po", "render stored purchase orders as PDF or as the printed form's text", run_po},
    {"history", "the lines of the stored POs: what was paid, to whom and when", run_history},
    {"spend", "what the stored POs cost per vendor, category or month (table, CSV, JSON, PDF)", run_spend},
    {"contacts", "keep the e-mail addresses of the vendors' contacts", run_contacts},
    {"mail", "send stored POs to their vendors by e-mail, each once", run_mail},
    {"config", "show the settings in effect and where each came from; set one", run_config},
    {"copy", "copy all data between a data directory and a PostgreSQL database", run_copy},
    {nullptr, nullptr, nullptr},
};

// The match is exact and case-sensitive: "Export" and "exp" both give null. `name` goes straight
// to strcmp, so it must not be null.
const command* find_command(const char* name) {
    for (const command* c = commands; c->name; ++c)
        if (std::strcmp(c->name, name) == 0) return c;
    return nullptr;
}

}  // namespace qv::cmd
