// The six presentation package classes, told by the main part's content type
// and chosen on save by the target's extension.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quarn::core {

enum class PackageClass : uint8_t {
  kPresentation = 0,
  kMacroPresentation = 1,
  kTemplate = 2,
  kMacroTemplate = 3,
  kSlideshow = 4,
  kMacroSlideshow = 5,
};

[[nodiscard]] std::string_view package_class_content_type(PackageClass package_class);
// Exact, case-sensitive comparison; nothing for any other type.
[[nodiscard]] std::optional<PackageClass> package_class_of_content_type(std::string_view type);
// "pptx" ... "ppsm", ASCII case ignored.
[[nodiscard]] std::optional<PackageClass> package_class_of_extension(std::string_view extension);
[[nodiscard]] bool package_class_is_macro_free(PackageClass package_class);

}  // namespace quarn::core
