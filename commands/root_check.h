#pragma once
// The soundness of a whole data root, as `quorvane check` reports it and `restore` runs it.
#include <cstdio>
#include <string>

namespace qv::cmd {

struct check_counts {
    int found = 0;     // problems found
    int repaired = 0;  // of them, repaired
    int files = 0;     // files read
};

// Reads every file of the data root (app_settings.root), printing one line per problem to
// `out`; with `repair`, also makes the repairs that lose nothing typed (a torn tail cut, a
// text terminated, a leftover set aside), keeping each changed file first as NAME.bak.
check_counts check_root(FILE* out, bool repair);

// The closing line: "no problems found in ROOT (N files)", or the counts.
std::string check_summary(const check_counts& c);

}  // namespace qv::cmd
