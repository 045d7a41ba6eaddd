// Entering an element while streaming a package part: its namespace scope,
// pushed for a start tag (its children resolve against it) and only derived
// for an empty-element tag. Each tag's declarations are read once.
#pragma once

#include <expected>

#include "opc/error.hh"
#include "opc/xml_errors.hh"
#include "xml/namespace_scope.hh"
#include "xml/tokenizer.hh"

namespace quarn::opc {

// A scope is a shared frame, so the copy returned is cheap.
[[nodiscard]] inline std::expected<xml::NamespaceScope, OpcError> enter_element(
    xml::NamespaceStack& ns, const xml::Event& ev, xml::XmlVersion version) {
  const xml::StartTag tag = ev.tag();
  if (ev.kind == xml::EventKind::kEmpty) {
    auto scope = ns.derive(tag, version);
    if (!scope) return std::unexpected(xml_error(scope.error()));
    return std::move(*scope);
  }
  auto pushed = ns.push(tag, version);
  if (!pushed) return std::unexpected(xml_error(pushed.error()));
  return **pushed;
}

}  // namespace quarn::opc
