#pragma once
// The standard refusal messages of the maintenance screens, in the message box.

namespace qv {

// `format` with `place` in the message box, then white on blue for the screen's fields.
void refuse(const char* format, const char* place);

// "%s Already Exists" / "%s Does NOT Exist" in the message box, then white on blue.
void already_exist(const char* place);
void not_exist(const char* place);

}  // namespace qv
