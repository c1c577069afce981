#pragma once
// Product maintenance.

namespace qv {

void product();

}  // namespace qv
