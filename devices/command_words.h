#pragma once
// The command of a printer target: split into words as a shell splits them (quotes and
// backslashes), with nothing expanded and no shell run.
#include <string>
#include <vector>

namespace qv {

// False with `error` when the text does not split (an unmatched quote, nothing at all).
bool command_words(const std::string& command, std::vector<std::string>& words, std::string& error);

// The words of an `lp` or `lpr` command with a job title added (-t, -T) when none is given.
void add_job_title(std::vector<std::string>& words, const std::string& title);

// A job's title: "Purchase order 1000", "Purchase orders 1000-1002, 1005", or for a job of
// no PO (a report) "Quorvane report".
std::string job_title(const std::vector<long>& po_numbers);

}  // namespace qv
