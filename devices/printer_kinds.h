#pragma once
// The kinds of printer target, one row each: the prefix that names it and how a job of it is
// opened, written and closed. The printer device takes the first kind whose prefix starts
// the target (the file or device kind, prefix "", comes last); the job carries its kind.
#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "devices/pdf_output.h"
#include "devices/po_form.h"
#include "store/beside_writer.h"

namespace qv {

struct printer_kind;

// Bytes bound for a spool file, made in place: room(n) makes n bytes free at the end.
struct spool_block {
    std::unique_ptr<char[]> bytes;
    size_t used = 0, size = 0;
    char* room(size_t n);
    void clear() { used = 0; }
};

// One print job, from the open of a port to its close.
struct printer_job {
    const printer_kind* kind = nullptr;
    int port = 0;
    std::string rest;                // the target after the kind's prefix
    int fd = -1;                     // the file, or the command's input pipe
    pid_t child = -1;                // the command, while it runs
    FILE* said = nullptr;            // what the command wrote (output and errors), for a failure
    std::vector<std::string> words;  // the command's words
    bool held = false;               // the bytes are held and the command started at the close
    std::string bytes;               // those bytes (or the printed stream of a PDF job)
    std::vector<po_document> pos;    // POs handed over whole, for the PDF document layout
    std::vector<long> po_numbers;    // every PO printed, for the job's title
    pdf_file pdf;                    // "pdf:PATH"
    std::string wire;                // the line-end buffer of the text device
    std::string error;               // why a write failed
    // A spool file's bytes, written on a thread of their own while the next are made.
    spool_block block;
    int block_error = 0;  // the errno of the block that could not be written
    std::unique_ptr<beside_writer<spool_block>> beside;
};

struct printer_kind {
    const char* prefix;
    bool makes_pdf;  // POs are handed to it whole (unless the form layout is chosen)
    // False with `error` saying why the job cannot start.
    bool (*open)(printer_job& job, std::string& error);
    // The bytes as printed ('\n' line ends); false with job.error set.
    bool (*write)(printer_job& job, const char* data, size_t size);
    // True only when every byte reached the target; else `error` says why.
    bool (*close)(printer_job& job, std::string& error);
    bool whole_target = false;  // the prefix is the whole target, not its start
    bool takes_pos = false;     // POs are handed to it whole in either layout
};

extern const printer_kind printer_kinds[];
const printer_kind& kind_of_target(const std::string& target);

}  // namespace qv
