#pragma once
// The starting PO number screen and its check.

namespace qv {

void set_po();
int check_po(float temp_po);

}  // namespace qv
