#pragma once
// Small helpers shared by the PresentationML tests.

#include <string>
#include <string_view>

#include "pml/shared_bytes.hh"
#include "pml/xml_support.hh"

namespace quarn::pml::testing {

inline constexpr std::string_view kP =
    "http://schemas.openxmlformats.org/presentationml/2006/main";
inline constexpr std::string_view kP14 =
    "http://schemas.microsoft.com/office/powerpoint/2010/main";
inline constexpr std::string_view kP159 =
    "http://schemas.microsoft.com/office/powerpoint/2015/09/main";
inline constexpr std::string_view kMc =
    "http://schemas.openxmlformats.org/markup-compatibility/2006";

// Declarations of p, a, r and mc, as a part root's start tag carries them
// (with the leading space).
inline constexpr std::string_view kRootDeclarations =
    R"( xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main")"
    R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")"
    R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")"
    R"( xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006")";

// The scope of a part root that binds p, p14, p159 and mc.
inline NamespaceScope root_scope() {
  return new_namespace_scope({{"p", std::string(kP)},
                              {"p14", std::string(kP14)},
                              {"p159", std::string(kP159)},
                              {"mc", std::string(kMc)}});
}

inline SharedBytes bytes(std::string_view text) {
  return SharedBytes(std::string(text));
}

// The printed form of an error, or "ok".
template <class T>
std::string printed(const Result<T>& result) {
  return result ? std::string("ok") : xml::to_string(result.error());
}

}  // namespace quarn::pml::testing
