#pragma once
// A dry run's target: a message written as a file of its own into a directory the user names
// (outside the data root), for reading in a mail program instead of sending.
#include <string>

#include "devices/mail_message.h"

namespace qv {

// Writes the message `m` as it would be handed off to `path`, replacing a file of that
// name; false with errno set when it could not be written whole.
bool write_message_file(const std::string& path, const po_mail& m);

}  // namespace qv
