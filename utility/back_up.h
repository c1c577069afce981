#pragma once
// The data back-up offered on the way out.

namespace qv {

void back_up();

}  // namespace qv
