#pragma once
// The printer configuration screen.

namespace qv {

int CONFIG_PRINTER();
void write_cfg(int port);

}  // namespace qv
