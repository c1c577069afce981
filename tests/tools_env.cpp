// The test program run by hand (not through ctest) finds the build tree's archiver too.
#include <cstdlib>

namespace {

const bool tools_dir_set = [] { return setenv("QV_TOOLS_DIR", QV_BUILD_DIR "/tools", 0) == 0; }();

}  // namespace
