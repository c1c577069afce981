#pragma once
// The commands' name for the store's code-page conversion.
#include "store/code_page.h"

namespace qv::cmd {
using qv::append_utf8;
using qv::to_cp437;
}  // namespace qv::cmd
