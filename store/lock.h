#pragma once
// The data root's lock: one program or writing command at a time.

#include "store/paths.h"

namespace qv {

// Takes the data root's lock (an advisory flock on lock_file in the root, held until the
// process ends, so a crashed instance leaves none behind); false when another instance holds it.
bool lock_root();
// The exit status of a second instance refused by the lock.
constexpr int status_locked = 30;

}  // namespace qv
