#pragma once
// An import's rows read, checked and concluded on three threads: one reads the input, one
// checks each row's members, and the calling thread checks the keys and reports, in the order
// of the rows. The rows go from one to the next in batches of a bounded size, a few at most in
// flight, so that the refusals and the records come out as they would on one thread.
#include <string>
#include <vector>

#include "commands/import_check.h"
#include "commands/table_io.h"

namespace qv::cmd {

// Every row of `source` checked by `checker` (take(), then flush()), its refusals and the
// source's to `problems` in the order of the lines, each accepted record to `accept`. The
// reading and the members' checks are on threads of their own when this process may run on
// more than one processor and `threads` allows it.
void check_rows(row_source& source, const std::vector<std::string>& names, import_checker& checker,
                const problem_sink& problems, const import_checker::record_sink& accept, bool threads = true);

}  // namespace qv::cmd
