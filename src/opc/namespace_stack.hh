// Namespace bindings in force while a package part (content types,
// relationships) is streamed: one frame per open element, pushed from the
// element's own declarations so they apply to the element itself.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "opc/error.hh"
#include "xml/tokenizer.hh"

namespace quarn::opc {

inline constexpr std::string_view kXmlnsNamespace =
    "http://www.w3.org/2000/xmlns/";
inline constexpr std::string_view kXmlNamespace =
    "http://www.w3.org/XML/1998/namespace";

class NamespaceStack {
 public:
  // Opens a frame with the declarations (xmlns, xmlns:p) of `tag`. Fails
  // with XmlAttr on malformed or repeated attributes and with Xml on a value
  // that cannot be decoded; the stack is unchanged then.
  [[nodiscard]] std::expected<void, OpcError> push(const xml::StartTag& tag,
                                                   xml::XmlVersion version);
  // Closes the innermost frame.
  void pop();

  // The namespace of a prefix ("" for the default namespace). The prefix
  // "xml" is always bound. Nothing when unbound; a default namespace
  // undeclared with xmlns="" is nothing too.
  [[nodiscard]] std::optional<std::string_view> lookup(std::string_view prefix) const;

  // An element name's namespace: its prefix's, or the default namespace.
  [[nodiscard]] std::optional<std::string_view> element_namespace(
      std::string_view qname) const;

 private:
  // Per prefix, the URIs bound by the open frames, innermost last; a lookup
  // is one probe however deep the document or however many declarations it
  // makes.
  std::unordered_map<std::string, std::vector<std::string>> bindings_;
  // Per frame, the prefixes it declared, to undo them on pop.
  std::vector<std::vector<std::string>> frames_;
  std::string scratch_;
};

// The prefix of a qualified name (before the first ":"), "" when none.
[[nodiscard]] std::string_view name_prefix(std::string_view qname);
// The local part (after the first ":"), the whole name when none.
[[nodiscard]] std::string_view local_name(std::string_view qname);

}  // namespace quarn::opc
