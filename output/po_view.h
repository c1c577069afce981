#pragma once
// Viewing POs, and the PO-number range and list the reprint screen shares.

namespace qv {

void view_po();
int valid_po_look();
int po_look(int length, int y);

}  // namespace qv
