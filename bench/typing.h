#pragma once
// A console for the benchmarks that shows nothing and types the same keys round and round.
#include <cstddef>
#include <string>
#include <utility>

#include "shell/console/console.h"

namespace bench {

class typing {
  public:
    // Makes this the console (the keys typed are those given to type()).
    static void install() { qv::install_driver(&driver_); }
    // Types `keys` from now on, from their first.
    static void type(std::string keys) {
        keys_ = std::move(keys);
        next_ = 0;
    }

  private:
    static int read_key() { return keys_[next_++ % keys_.size()]; }
    static inline std::string keys_;
    static inline size_t next_ = 0;
    static inline const qv::console_driver driver_ = {
        [](const qv::text_screen&) {}, read_key, [](const char*) {}, nullptr, nullptr, nullptr};
};

}  // namespace bench
