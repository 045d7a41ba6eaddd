#pragma once
// What the embedded-font tests share: the scope of a p:embeddedFontLst that
// binds p and r, and reading one entry under it.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "pml/embedded_font_entry.hh"
#include "test_support.hh"

namespace quarn::pml::testing {

inline constexpr std::string_view kR =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

inline NamespaceScope font_list_scope() {
  return new_namespace_scope({{"p", std::string(kP)}, {"r", std::string(kR)}});
}

// The entry `xml` reads to; a failure is reported and gives an empty entry.
inline EmbeddedFontEntry read_entry(std::string_view xml) {
  auto entry = read_embedded_font_entry(xml, font_list_scope());
  EXPECT_TRUE(entry) << printed(entry);
  return entry ? *entry : EmbeddedFontEntry{};
}

}  // namespace quarn::pml::testing
