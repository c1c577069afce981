#include "store/settings.h"

namespace qv {

settings app_settings;

}  // namespace qv
