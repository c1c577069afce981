#pragma once
// The "ENTER ORDER ITEMS" screen.

namespace qv {

void order();

}  // namespace qv
