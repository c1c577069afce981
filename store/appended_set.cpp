// What a store that sends no records before the end appends: every block held, then given
// to append_all at once.
#include "store/storage.h"

namespace qv {

namespace {

class held_records final : public appended_set {
  public:
    held_records(storage& s, record_set set) : s_(s), set_(set) {}
    void write(const void* bytes, size_t size) override { records_.append(static_cast<const char*>(bytes), size); }
    bool commit(std::string& error) override { return s_.append_all(set_, records_, error); }

  private:
    storage& s_;
    record_set set_;
    std::string records_;
};

}  // namespace

std::unique_ptr<appended_set> storage::stage_append(record_set set) {
    return std::make_unique<held_records>(*this, set);
}

}  // namespace qv
