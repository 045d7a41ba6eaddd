/*
 * Converts between a package class, its main part's content type and its file extension through
 * one table whose row order doubles as the enum's numbering.
 */
#include "core/package_class.hh"

#include <string>

#include "opc/ascii_case.hh"

namespace quarn::core {
namespace {

struct ClassRow {
  std::string_view extension;
  std::string_view content_type;
};

// Row i must describe the PackageClass whose value is i, because the lookups cast between row
// index and enum without a check. "potx" sits at index 2 because kTemplate is 2; moving a row
// would pair classes with the wrong strings.
constexpr ClassRow kClasses[] = {
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml"},
    {"pptm", "application/vnd.ms-powerpoint.presentation.macroEnabled.main+xml"},
    {"potx", "application/vnd.openxmlformats-officedocument.presentationml.template.main+xml"},
    {"potm", "application/vnd.ms-powerpoint.template.macroEnabled.main+xml"},
    {"ppsx", "application/vnd.openxmlformats-officedocument.presentationml.slideshow.main+xml"},
    {"ppsm", "application/vnd.ms-powerpoint.slideshow.macroEnabled.main+xml"},
};

}  // namespace

std::string_view package_class_content_type(PackageClass package_class) {
  return kClasses[size_t(package_class)].content_type;
}

std::optional<PackageClass> package_class_of_content_type(std::string_view type) {
  for (size_t i = 0; i < std::size(kClasses); ++i) {
    if (kClasses[i].content_type == type) return PackageClass(i);
  }
  return std::nullopt;
}

std::optional<PackageClass> package_class_of_extension(std::string_view extension) {
  // The table holds lower-case extensions without a dot, so "PPTX" gives kPresentation while
  // ".pptx" gives nothing.
  const std::string lower = opc::ascii_lowercase(extension);
  for (size_t i = 0; i < std::size(kClasses); ++i) {
    if (kClasses[i].extension == lower) return PackageClass(i);
  }
  return std::nullopt;
}

bool package_class_is_macro_free(PackageClass package_class) {
  return package_class == PackageClass::kPresentation ||
         package_class == PackageClass::kTemplate || package_class == PackageClass::kSlideshow;
}

}  // namespace quarn::core
