/*
 * Splits a command with GLib's g_shell_parse_argv and copies the words out before freeing GLib's
 * array; on failure `words` is left empty and `error` quotes the command.
 */
#include "devices/command_words.h"

#include <glib.h>

namespace qv {

bool command_words(const std::string& command, std::vector<std::string>& words, std::string& error) {
    words.clear();
    gint count = 0;
    gchar** argv = nullptr;
    GError* failure = nullptr;
    if (!g_shell_parse_argv(command.c_str(), &count, &argv, &failure)) {
        error = "cannot split '" + command + "' into words: " + (failure ? failure->message : "no words");
        if (failure) g_error_free(failure);
        return false;
    }
    for (gint i = 0; i < count; ++i) words.emplace_back(argv[i]);
    g_strfreev(argv);
    return true;
}

}  // namespace qv
