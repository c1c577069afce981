// The job titles given to the spooler (no shell splitting needed).
#include <algorithm>

#include "devices/command_words.h"

namespace qv {

void add_job_title(std::vector<std::string>& words, const std::string& title) {
    if (words.empty()) return;
    const std::string& program = words[0];
    // The name after the last slash decides, so "/usr/bin/lp" counts as lp; other programs are
    // left as they are.
    const std::string name = program.substr(program.rfind('/') == std::string::npos ? 0 : program.rfind('/') + 1);
    const char* flag = name == "lp" ? "-t" : name == "lpr" ? "-T" : nullptr;
    if (!flag) return;
    // lp's -t, and lpr's -T, -J and -C all name the job.
    for (size_t i = 1; i < words.size(); ++i) {
        // Only the start of the word is compared, so "-t" and "-tTitle" both count as a title.
        // After "--" come file names, which are not options.
        const std::string& w = words[i];
        if (w == "--") break;
        if (w.size() >= 2 && w[0] == '-' && (name == "lp" ? w[1] == 't' : (w[1] == 'T' || w[1] == 'J' || w[1] == 'C')))
            return;
    }
    // Placed right after the program, ahead of any file names or "--".
    words.insert(words.begin() + 1, {flag, title});
}

// Works on a sorted copy without duplicates: 1005, 1001, 1000, 1001 becomes "1000-1001, 1005". The
// singular is chosen after duplicates are gone, so 7, 7 gives "Purchase order 7".
std::string job_title(const std::vector<long>& po_numbers) {
    if (po_numbers.empty()) return "Quorvane report";
    std::vector<long> n = po_numbers;
    std::sort(n.begin(), n.end());
    n.erase(std::unique(n.begin(), n.end()), n.end());
    std::string runs;
    for (size_t i = 0; i < n.size();) {
        size_t j = i;
        while (j + 1 < n.size() && n[j + 1] == n[j] + 1) ++j;
        runs += (runs.empty() ? "" : ", ") + std::to_string(n[i]);
        if (j > i) runs += "-" + std::to_string(n[j]);
        i = j + 1;
    }
    return (n.size() == 1 ? "Purchase order " : "Purchase orders ") + runs;
}

}  // namespace qv
