// quorvane po: stored POs, new or printed, as PDF or as the printed form's text, without the
// screens. Reads only: no index changes, no lock.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "commands/cli.h"
#include "commands/command.h"
#include "commands/stop_signals.h"
#include "devices/pdf_output.h"
#include "devices/pdf_render.h"
#include "devices/po_form.h"
#include "store/settings.h"
#include "store/storage.h"

namespace qv::cmd {

namespace {

const char help_text[] =
    "usage: quorvane po NUMBER|FROM-TO ... [--pdf FILE|DIR] [--layout document|form]\n"
    "                   [--text] [--paper a4|letter] [--root DIR]\n"
    "\n"
    "Renders stored purchase orders, new or printed, without changing any file.\n"
    "A range takes the POs stored in it; a NUMBER given alone must be stored.\n"
    "\n"
    "  --pdf FILE        all the POs as one PDF in FILE\n"
    "  --pdf DIR         one PDF a PO in the directory DIR, named PO-NUMBER.pdf\n"
    "  --layout L        document (plain paper, the default) or form (the printed form)\n"
    "  --text            the printed form's text on standard output, plain line ends\n"
    "  --paper SIZE      a4 or letter (default: the locale's paper, else a4)\n"
    "  --root DIR        the data directory (default: ~/purchase)\n"
    "  --database URI    the POs of a PostgreSQL database instead\n"
    "  --help            this text\n"
    "\n"
    "A PDF appears under its name only once complete; with --pdf DIR the PDFs take\n"
    "their names only once all are complete. Ctrl-C, SIGTERM and SIGHUP stop the run\n"
    "and leave no PDF. Exit status: 0 done, 1 a PO missing, short or damaged, or the\n"
    "output could not be written (nothing written, or the message says how much),\n"
    "2 bad usage, 128 + the signal's number when stopped by one.\n";

// These values lie above any character code, so getopt_long cannot return one that is also a short
// option's letter.
constexpr int opt_pdf = 1001, opt_layout = 1002, opt_text = 1003, opt_paper = 1004;

// The switch in run_po() has no case for root and database: shared_option() is asked first and has
// to take them. The entry of zeros ends the table for getopt_long.
const option options[] = {
    {"pdf", required_argument, nullptr, opt_pdf},
    {"layout", required_argument, nullptr, opt_layout},
    {"text", no_argument, nullptr, opt_text},
    {"paper", required_argument, nullptr, opt_paper},
    {"root", required_argument, nullptr, opt_root},
    {"help", no_argument, nullptr, opt_help},
    {"database", required_argument, nullptr, opt_database},
    {nullptr, 0, nullptr, 0},
};

// A number or range of the command line.
struct wanted {
    // Both ends are included, and a single number has from equal to to. The flag is kept apart
    // because "12" must be stored, while "12-12" is a range.
    long from, to;
    bool range;
};

// Takes digits only, so a sign, a space or an empty text is refused; "0012" reads as 12. Seven
// digits at most keep the number within 9999999, which strtol cannot overflow on and which a float
// still holds exactly (whole numbers are exact up to 16777216). load() relies on that when it
// converts the number for the store.
bool parse_number(const std::string& text, long& n) {
    if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    n = std::strtol(text.c_str(), nullptr, 10);
    return true;
}

// Splits at the first dash and lets parse_number() judge both halves. "100-120" gives 100 to 120;
// "100-" and "-100" fail on an empty half, "1-2-3" fails because "2-3" is not all digits, and
// "120-100" fails because the ends are reversed.
bool parse_wanted(const char* arg, wanted& w) {
    std::string text = arg;
    size_t dash = text.find('-');
    w.range = dash != std::string::npos;
    if (!w.range) return parse_number(text, w.from) && (w.to = w.from, true);
    return parse_number(text.substr(0, dash), w.from) && parse_number(text.substr(dash + 1), w.to) && w.from <= w.to;
}

// Reads PO `number` into `po`; 1 read, 0 no such file, -1 failed (said on standard error).
int load(const cli& c, long number, po_document& po) {
    const po_read got = store().read_po(static_cast<float>(number), po);
    // errno is saved at once, since the calls that build the path may change it before the message
    // is made.
    const int why = errno;
    // Absence is not reported here: only load_all() knows whether the number was given alone,
    // which is an error, or lies in a range, where gaps are allowed.
    if (got == po_read::absent) return 0;
    const std::string path = store().po_place(static_cast<float>(number));
    if (got == po_read::unreadable) {
        c.error("cannot read %s: %s", path.c_str(), std::strerror(why));
        return -1;
    }
    if (!po_complete(po)) {
        c.error("purchase order %ld: %s is %s", number, path.c_str(),
                po.read_failed ? "unreadable" : "short or damaged");
        return -1;
    }
    return 1;
}

// Every PO asked for, in the order asked; false when one is missing or damaged.
bool load_all(const cli& c, const std::vector<wanted>& asked, std::vector<po_document>& pos,
              std::vector<long>& numbers) {
    // A failure only clears this flag and the loop goes on, so one run names all the POs that are
    // missing or damaged. The two result vectors grow together: numbers[i] is the number of
    // pos[i].
    bool ok = true;
    for (const wanted& w : asked) {
        size_t before = pos.size();
        for (long n = w.from; n <= w.to; ++n) {
            po_document po{};
            int got = load(c, n, po);
            if (got < 0) ok = false;
            if (got == 0 && !w.range) {
                c.error("no purchase order %ld in %s", n, app_settings.root.c_str());
                ok = false;
            }
            if (got > 0) {
                pos.push_back(std::move(po));
                numbers.push_back(n);
            }
        }
        if (w.range && pos.size() == before) {
            c.error("no purchase order from %ld to %ld in %s", w.from, w.to, app_settings.root.c_str());
            ok = false;
        }
    }
    return ok;
}

// A trailing slash is enough to mean a directory, even if nothing exists there yet. Without one,
// stat() decides, and it follows symbolic links.
bool is_directory(const std::string& path) {
    struct stat st;
    return (!path.empty() && path.back() == '/') || (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

// The returned function holds `pos` and `company` by reference, so both must outlive each call of
// it. It renders nothing until the PDF writer calls it with a sink.
pdf_render_fn renderer(const std::vector<po_document>& pos, pdf_layout layout, paper_size paper,
                       const company_block& company) {
    return [&pos, layout, paper, &company](const pdf_sink& sink, std::string& error) {
        // A stop asked for by a signal ends the rendering at its next piece.
        pdf_sink guarded = [&sink](const char* data, size_t size) {
            return !stop_signals::caught() && sink(data, size);
        };
        bool ok;
        if (layout == pdf_layout::document) {
            ok = render_document_pdf(pos, company, paper, guarded, error);
        } else {
            std::string form;
            for (const po_document& po : pos) format_po_form(po, form);
            ok = render_form_pdf(form, paper, guarded, error);
        }
        // Replaces whatever the renderer said when its sink refused a piece, so that the user
        // reads the signal's name. The test below also fails a rendering whose last piece went
        // through before the signal came.
        if (stop_signals::caught()) error = std::string("stopped by ") + stop_signals::name();
        return ok && !stop_signals::caught();
    };
}

// The status for a run cut short: a signal's, else 1.
int failed_status() { return stop_signals::caught() ? stop_signals::exit_status() : status_problems; }

int write_one_pdf(const cli& c, const std::string& path, const std::vector<po_document>& pos, pdf_layout layout,
                  paper_size paper, const company_block& company) {
    std::string error;
    if (write_pdf_file(path, renderer(pos, layout, paper, company), error)) return status_ok;
    c.error("%s; nothing was written", error.c_str());
    return failed_status();
}

// One PDF a PO in `dir`: every one is written under a temporary name first, and they take
// their names only when all are complete, so a failure or a stop leaves none of them.
int write_pdfs_in(const cli& c, const std::string& dir, const std::vector<po_document>& pos,
                  const std::vector<long>& numbers, pdf_layout layout, paper_size paper, const company_block& company) {
    std::vector<std::unique_ptr<pdf_file>> files;
    std::vector<std::string> names;
    std::string error;
    for (size_t i = 0; i < pos.size(); ++i) {
        // The root directory is written as an empty prefix, giving "/PO-12.pdf" and not
        // "//PO-12.pdf".
        names.push_back((dir == "/" ? "" : dir) + "/PO-" + std::to_string(numbers[i]) + ".pdf");
        files.push_back(std::make_unique<pdf_file>());
        // The renderer keeps a reference to this one-element vector, so it has to live until
        // write() below has returned.
        const std::vector<po_document> one = {pos[i]};
        if (!files.back()->open(names.back(), error, false) ||
            !files.back()->write(renderer(one, layout, paper, company), error)) {
            c.error("%s: %s; no PDF was written", names.back().c_str(), error.c_str());
            return failed_status();
        }
    }
    // The second pass starts only when all the PDFs are written in full. A failure here can leave
    // some already named, so the message counts them. If the third of five fails (i = 2), `done`
    // is 2 when `made` is empty and 3 when it is not.
    for (size_t i = 0; i < files.size(); ++i) {
        std::string made;
        if (files[i]->name(error, &made)) continue;
        // A name made whose directory could not be synced counts as written.
        const size_t done = i + (made.empty() ? 0 : 1);
        c.error("%s; %zu of the %zu PDFs were written (%s to %s), the others not", error.c_str(), done, files.size(),
                done ? names.front().c_str() : "none", done ? names[done - 1].c_str() : "none");
        return status_problems;
    }
    return status_ok;
}

bool write_text(const cli& c, const std::vector<po_document>& pos) {
    std::string form;
    for (const po_document& po : pos) format_po_form(po, form);
    // A short count shows an error met while writing, but the last bytes may still sit in stdout's
    // buffer. The flush comes first in the next expression so that it runs in either case and
    // brings out late errors such as a full disk.
    bool ok = std::fwrite(form.data(), 1, form.size(), stdout) == form.size();
    ok = std::fflush(stdout) == 0 && ok && !std::ferror(stdout);
    if (!ok) c.error("cannot write the text: %s", std::strerror(errno));
    return ok;
}

}  // namespace

// Works in stages: options, then the checks of their values, then the store, then loading, then
// output. Bad usage is thus refused before the store is chosen, and nothing is written unless all
// the POs asked for were loaded.
int run_po(int argc, char** argv) {
    cli c("po");
    c.start(argc, argv);
    std::string pdf, layout_name = "document";
    bool text = false;
    for (int opt; (opt = getopt_long(argc, argv, "h", options, nullptr)) != -1;) {
        if (c.shared_option(opt, optarg)) continue;
        switch (opt) {
        case opt_help: return c.print_help(help_text);
        case opt_pdf: pdf = optarg; break;
        case opt_layout: layout_name = optarg; break;
        case opt_text: text = true; break;
        case opt_paper: app_settings.paper = optarg; break;
        default: return c.usage_error();
        }
    }
    pdf_layout layout;
    paper_size paper;
    if (!parse_layout(layout_name, layout)) {
        c.error("--layout is document or form, not '%s'", layout_name.c_str());
        return c.usage_error();
    }
    // This call only checks the word given. The paper used is set further down by chosen_paper(),
    // which also covers a run without --paper.
    if (!app_settings.paper.empty() && !parse_paper(app_settings.paper, paper)) {
        c.error("--paper is a4 or letter, not '%s'", app_settings.paper.c_str());
        return c.usage_error();
    }
    std::vector<wanted> asked;
    for (int i = optind; i < argc; ++i) {
        wanted w;
        if (!parse_wanted(argv[i], w)) {
            c.error("'%s' is not a PO number or a range FROM-TO", argv[i]);
            return c.usage_error();
        }
        asked.push_back(w);
    }
    // --pdf and --text may be given together, but at least one is needed.
    if (asked.empty() || (pdf.empty() && !text)) {
        c.error(asked.empty() ? "no PO number given" : "say what to make: --pdf FILE|DIR or --text");
        return c.usage_error();
    }
    c.settle_root();
    if (!c.choose_store()) return status_problems;
    paper = chosen_paper();
    stop_signals stop;

    std::vector<po_document> pos;
    std::vector<long> numbers;
    if (!load_all(c, asked, pos, numbers)) return status_problems;
    if (!pdf.empty()) {
        // The form layout never looks at the company block, so it gets an empty one.
        const company_block company = layout == pdf_layout::document ? chosen_company() : company_block{};
        // Trailing slashes are dropped so that "out//" gives "out/PO-12.pdf", while "/" alone is
        // kept. is_directory() below still gets the text as typed, because there a trailing slash
        // has a meaning.
        std::string dir = pdf;
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        const int status = is_directory(pdf) ? write_pdfs_in(c, dir, pos, numbers, layout, paper, company)
                                             : write_one_pdf(c, pdf, pos, layout, paper, company);
        if (status != status_ok) return status;
    }
    // Comes after the PDFs, so a run that fails on them prints no text.
    if (text && !write_text(c, pos)) return status_problems;
    return status_ok;
}

}  // namespace qv::cmd
