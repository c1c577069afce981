#pragma once
// Which vendors get a purchase order and which lines each PO holds, found by reading
// VENDOR.DAT, ORDERITM.DAT and INVITEMS.DAT once each and joining them in memory.
//
// An ordered item belongs to a vendor through a product when its v_code is the product's
// vend_code and the product's supplier is the vendor's name. The POs follow VENDOR.DAT
// order; a PO's lines follow INVITEMS.DAT order, and for one product ORDERITM.DAT order.
#include <vector>

#include "store/records.h"

namespace qv {

struct po_plan {
    std::vector<struct vendor> vendors;    // the vendors that get a PO, in VENDOR.DAT order
    std::vector<std::vector<line>> lines;  // the lines of each, t_l = q * pr
    int item_matches = 0;                  // every (product, item) match: the items ordered
};

// Reads the three streams from their starts (they are left at their ends).
po_plan plan_purchase_orders();

}  // namespace qv
