#pragma once
// Purchase-order generation.

namespace qv {

int gen_purch();

}  // namespace qv
