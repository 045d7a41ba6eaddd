#include "dml/kept_bytes.hh"

#include <functional>
#include <ostream>

namespace quarn::dml {
namespace {

// The innermost live owner on this thread, or nullptr.
thread_local const KeptBytesOwner* t_owner = nullptr;

}  // namespace

KeptBytes::KeptBytes(std::string bytes) {
  auto own = std::make_shared<const std::string>(std::move(bytes));
  view_ = *own;
  owner_ = std::move(own);
}

KeptBytes KeptBytes::keep(std::string_view bytes) {
  if (const KeptBytesOwner* live = t_owner; live != nullptr) {
    const char* begin = live->bytes_.data();
    // Compared as addresses only: bytes elsewhere never lie in the range.
    if (std::less_equal<>()(begin, bytes.data()) &&
        std::less_equal<>()(bytes.data() + bytes.size(), begin + live->bytes_.size())) {
      return KeptBytes(live->owner_, bytes);
    }
  }
  return KeptBytes(std::string(bytes));
}

std::ostream& operator<<(std::ostream& out, const KeptBytes& kept) {
  if (!kept) return out << "(none)";
  return out << kept.view();
}

KeptBytesOwner::KeptBytesOwner(std::shared_ptr<const void> owner, std::string_view bytes)
    : owner_(std::move(owner)), bytes_(bytes), previous_(t_owner) {
  if (owner_ && !bytes_.empty()) t_owner = this;
}

KeptBytesOwner::~KeptBytesOwner() { t_owner = previous_; }

}  // namespace quarn::dml
