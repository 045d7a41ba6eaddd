#pragma once
// The built-in template with an embedded-font list, font parts and their
// relationships written straight into its package.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/open.hh"
#include "core/presentation.hh"
#include "core/template.hh"
#include "opc/content_types.hh"
#include "opc/package.hh"
#include "opc/package_reader.hh"
#include "opc/relationships.hh"

namespace quarn::core::testing {

inline constexpr std::string_view kFontRelationship =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/font";
inline constexpr std::string_view kPresentationPart = "/ppt/presentation.xml";

struct FontDeck {
  opc::OpcPackage package = *opc::read_package_from_bytes(builtin_template_bytes());

  // A part under the font-data content type (through the fntdata Default),
  // or under `content_type` as an Override.
  void part(std::string_view name, std::string bytes, std::string_view content_type = {}) {
    opc::set_part_bytes(package, name, std::move(bytes));
    if (content_type.empty()) {
      opc::add_default_content_type(package.content_types, "fntdata", "application/x-fontdata");
    } else {
      opc::set_override_content_type(package.content_types, name, content_type);
    }
  }
  // A relationship of the presentation part; returns its Id.
  std::string relationship(std::string_view target, std::string_view type = kFontRelationship,
                           bool external = false) {
    auto& set = opc::part_relationships_entry(package, kPresentationPart);
    return external ? opc::add_external_relationship(set, type, target)
                    : opc::add_relationship(set, type, target);
  }
  // The record opened from the package with `list` as its p:embeddedFontLst
  // content (p and r bound) and `attributes` added to p:presentation.
  Presentation open(std::string_view list, std::string_view attributes = {}) const {
    opc::OpcPackage copy = package;
    std::string xml(*opc::part_bytes(copy, kPresentationPart));
    if (!list.empty()) {
      xml.insert(xml.find("<p:defaultTextStyle"),
                 "<p:embeddedFontLst>" + std::string(list) + "</p:embeddedFontLst>");
    }
    if (!attributes.empty()) xml.insert(xml.find(" saveSubsetFonts"), " " + std::string(attributes));
    opc::set_part_bytes(copy, kPresentationPart, std::move(xml));
    auto opened = inventory_opened_package(std::move(copy));
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().message());
    return opened ? std::move(*opened) : Presentation{};
  }
};

// One p:embeddedFont with faces given as (element, relationship Id) pairs.
inline std::string font_entry(std::string_view typeface,
                              std::initializer_list<std::pair<std::string_view, std::string_view>> faces,
                              std::string_view font_attributes = {}) {
  std::string out = "<p:embeddedFont><p:font typeface=\"" + std::string(typeface) + "\"";
  if (!font_attributes.empty()) out += " " + std::string(font_attributes);
  out += "/>";
  for (const auto& [element, id] : faces) {
    out += "<p:" + std::string(element) + " r:id=\"" + std::string(id) + "\"/>";
  }
  return out + "</p:embeddedFont>";
}

}  // namespace quarn::core::testing
