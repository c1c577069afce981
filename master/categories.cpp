// Placeholder until this screen is built: returns at once.
#include "master/categories.h"

namespace qv {

void categories() {}
int category_input_cat(int x, char, int, int) { return x; }
int cat_look(int, int) { return 0; }

}  // namespace qv
