#pragma once
// The order-entry menu and the posting data.

namespace qv {

int entry_menu();
int order_control();
int date_validate(const char* month, const char* day, const char* year, int mod);

}  // namespace qv
