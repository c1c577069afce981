// quorvane config: the settings in effect and where each came from, in the settings file's
// own form; `config set KEY VALUE` writes one into the user's file.
#include <cstdio>
#include <string>

#include "commands/cli.h"
#include "commands/command.h"
#include "devices/pdf_render.h"
#include "store/settings.h"
#include "store/settings_file.h"

namespace qv::cmd {

namespace {

const char help_text[] =
    "usage: quorvane config\n"
    "       quorvane config set KEY VALUE...\n"
    "\n"
    "Shows the settings in effect, each with where it came from: the command line, the\n"
    "environment (QUORVANE_KEY), the user's file or the system's, or the default. The\n"
    "output is itself a settings file. A database password is shown as ****.\n"
    "\n"
    "  set KEY VALUE     writes KEY into the user's file (keeping the rest of it);\n"
    "                    several VALUEs make the lines of company.address,\n"
    "                    company.bill-to and company.note\n"
    "  --help            this text\n"
    "\n"
    "Files: $XDG_CONFIG_HOME/quorvane/config (default ~/.config/quorvane/config) over\n"
    "/etc/quorvane/config. Keys: root, lpt1, lpt2, archiver, backup-to, backup-keep,\n"
    "paper, pdf-layout, database, mail-from, sendmail, and under [company]: name,\n"
    "address, telephone, email, logo, bill-to, payment-terms, note, signature.\n"
    "Exit status: 0 done, 1 the file could not be written, 2 bad usage or a bad\n"
    "setting (FILE:LINE: what is wrong).\n";

const option options[] = {
    {"help", no_argument, nullptr, opt_help},
    {nullptr, 0, nullptr, 0},
};

// What an unset key comes to.
std::string default_of(const std::string& name) {
    // show() settles the root before calling this, so the texts below name the real directory.
    // With root /srv/p, lpt1 gives "the spool file /srv/p/LPT1.PRN".
    const std::string& root = app_settings.root;
    if (name == "root") return "\"" + root + "\"";
    if (name == "lpt1" || name == "lpt2")
        return "the spool file " + root + "/" + (name == "lpt1" ? "LPT1.PRN" : "LPT2.PRN");
    if (name == "archiver") return "the one installed with quorvane";
    if (name == "backup-to") return "\"" + in_home("purchase-backup") + "\"";
    if (name == "backup-keep") return "5";
    // The only default here that depends on the user's locale; letter is named as such, and any
    // other answer is shown as a4.
    if (name == "paper") return locale_paper() == paper_size::letter ? "\"letter\" (the locale's)" : "\"a4\"";
    if (name == "pdf-layout") return "\"document\"";
    if (name == "company.signature") return "false";
    // Empty means there is no default to tell; show() then prints only that the key is not set.
    return "";
}

const char* origin_name(setting_origin o) {
    switch (o) {
    case setting_origin::command_line: return "command line";
    case setting_origin::environment: return "environment";
    // For the other origins, such as a settings file, show() prints the place alone.
    default: return "";
    }
}

bool show(const cli& c) {
    // Fills in the root when none is set, which default_of() relies on.
    choose_root(app_settings.root);
    std::printf("# The settings in effect: the command line over the environment over\n# %s over %s.\n",
                user_settings_path().c_str(), system_settings_path);
    bool in_company = false;
    for (const setting_key* k = setting_keys; k->name; ++k) {
        std::string name = k->name;
        // The prefix is 8 characters long and is cut off, so company.name is printed as name under
        // [company]. The heading is printed once, so the company keys must stand together at the
        // end of setting_keys; a plain key after them would be read as part of the section.
        if (name.compare(0, 8, "company.") == 0) {
            if (!in_company) std::printf("\n[company]\n");
            in_company = true;
            name = name.substr(8);
        }
        const setting_source& from = setting_from(*k);
        // Unset keys are printed as comment lines, which keeps the output usable as a settings
        // file without fixing today's defaults in it.
        if (from.origin == setting_origin::unset) {
            // Takes the full key, not the shortened name: default_of() compares with
            // company.signature.
            const std::string fallback = default_of(k->name);
            if (fallback.empty())
                std::printf("# %s is not set\n", name.c_str());
            else
                std::printf("# %s is not set: %s\n", name.c_str(), fallback.c_str());
            continue;
        }
        const char* kind = origin_name(from.origin);
        // The blank after the kind is printed only when there is a kind, so a value from a file
        // shows just its place after the #.
        std::printf("%s = %s  # %s%s%s\n", name.c_str(), settings_file_value(*k, from.value, true).c_str(), kind,
                    *kind ? " " : "", from.where.c_str());
    }
    // Output is buffered, so a failed write may show only at the flush or in the stream's error
    // flag.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        c.error("cannot write the settings");
        return false;
    }
    return true;
}

}  // namespace

// Without words, loads, applies and shows the settings; with `set`, writes one key and returns
// before load_settings is called here.
int run_config(int argc, char** argv) {
    cli c("config");
    c.start(argc, argv);
    // The leading + stops the scan at the first word that is not an option, so a VALUE that begins
    // with a dash after `set` is not taken for an option.
    for (int opt; (opt = getopt_long(argc, argv, "+h", options, nullptr)) != -1;) {
        if (opt == opt_help) return c.print_help(help_text);
        // Help is the only option, so whatever else arrives is an error and the loop body runs at
        // most once.
        return c.usage_error();
    }
    // Counts `set` itself: `config set paper a4` gives 3, the least that `set` accepts.
    const int words = argc - optind;
    if (words > 0 && std::string(argv[optind]) == "set") {
        if (words < 3) {
            c.error("set needs a KEY and a VALUE");
            return c.usage_error();
        }
        const setting_key* key = find_setting_key(argv[optind + 1]);
        if (!key) {
            c.error("unknown key '%s'", argv[optind + 1]);
            return c.usage_error();
        }
        // Only keys of the lines kind can hold several values; for the others a fourth word is
        // often a value typed without quotes.
        if (words > 3 && key->kind != setting_kind::lines) {
            c.error("%s takes one VALUE", key->name);
            return c.usage_error();
        }
        std::string value;
        // Joins the values with line ends, none before the first: "1 Main St" and "Town" become "1
        // Main St\nTown".
        for (int i = optind + 2; i < argc; ++i) value += (i > optind + 2 ? "\n" : "") + std::string(argv[i]);
        std::string error;
        if (!write_user_setting(*key, value, error)) {
            c.error("%s", error.c_str());
            // The status hangs on how the message begins: "cannot write" gives 1, any other
            // refusal 2. A change to that wording in write_user_setting changes the exit status.
            return error.rfind("cannot write", 0) == 0 ? status_problems : status_usage;
        }
        std::printf("%s set in %s\n", key->name, user_settings_path().c_str());
        return status_ok;
    }
    if (words > 0) {
        c.error("unknown word '%s' (quorvane config, or quorvane config set KEY VALUE)", argv[optind]);
        return c.usage_error();
    }
    std::string error;
    // A bad setting is reported as bad usage, status 2, and nothing is shown.
    if (!load_settings(error)) {
        c.error("%s", error.c_str());
        return status_usage;
    }
    // Must come before show(), which reads the root from app_settings.
    apply_settings();
    return show(c) ? status_ok : status_problems;
}

}  // namespace qv::cmd
