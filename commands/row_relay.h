#pragma once
// Rows read on a thread of their own while the calling thread checks the rows read before:
// the reader fills batches of a bounded size, a few at most in flight, and the rows and the
// refusals arrive in the calling thread in the order they were read.
#include <string>
#include <vector>

#include "commands/table_io.h"

namespace qv::cmd {

// source.read(names, sink, problems), with the reading on a second thread when this process
// may run on more than one processor (and `threads` allows it), else in this one.
void relay_rows(row_source& source, const std::vector<std::string>& names, const row_sink& sink,
                const problem_sink& problems, bool threads = true);

}  // namespace qv::cmd
