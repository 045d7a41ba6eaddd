// Part bytes: allocated once, then shared read-only. Copying a package copies
// these handles, never the bytes, so an unchanged part is the same buffer in
// the old and the edited package.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace quarn::opc {

using SharedBytes = std::shared_ptr<const std::string>;

[[nodiscard]] inline SharedBytes make_shared_bytes(std::string bytes) {
  return std::make_shared<const std::string>(std::move(bytes));
}

[[nodiscard]] inline std::string_view view_of(const SharedBytes& bytes) {
  return bytes ? std::string_view(*bytes) : std::string_view();
}

}  // namespace quarn::opc
