// Package errors from the XML layer's errors. The package layer prints the
// reader's own texts behind its prefixes ("XML error: {}", "XML attribute
// error: {}"), never rewording them.
#pragma once

#include "opc/error.hh"
#include "xml/error.hh"

namespace quarn::opc {

[[nodiscard]] inline OpcError xml_error(const xml::ReaderError& e) {
  return OpcError::xml(e);
}

[[nodiscard]] inline OpcError xml_attr_error(const xml::AttrError& e) {
  return OpcError::xml_attr(e);
}

// A failure of the XML layer's shared helpers: attribute syntax stays an
// attribute error; everything else (markup, references, encoding) is the
// reader refusing the input.
[[nodiscard]] inline OpcError xml_error(const xml::OxmlError& e) {
  if (const auto* a = e.get<xml::AttrError>()) return xml_attr_error(*a);
  if (const auto* r = e.get<xml::ReaderError>()) return xml_error(*r);
  if (const auto* u = e.get<xml::Utf8Error>())
    return OpcError::xml(*u);
  return OpcError::xml(e);
}

}  // namespace quarn::opc
