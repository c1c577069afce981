/*
 * Formats a refusal into a local buffer and passes it to user_message, which waits for a key
 * before the field colours are set.
 */
#include "shell/messages.h"

#include <cstdio>

#include "shell/console/console.h"
#include "shell/screen.h"

namespace qv {

void refuse(const char* format, const char* place) {
    char message[80];
    // A longer message is cut to 79 characters and the NUL.
    std::snprintf(message, sizeof message, format, place);
    user_message(message);
    textcolor(15);
    textbackground(1);
}

void already_exist(const char* place) { refuse("%s Already Exists", place); }
void not_exist(const char* place) { refuse("%s Does NOT Exist", place); }

}  // namespace qv
