// Signature parts read whole into an immutable element tree. Unlike other
// parts they are not edited as byte spans: verification walks the tree and
// the canonical writer serialises it, and both need every element's and
// attribute's namespace resolved and the bindings in scope at each element.
//
// The reader is strict: references in character data are refused (the
// canonical form of such text would depend on the reader), and documents
// nesting deeper than kMaxSignatureDepth are refused, which bounds the
// recursion of everything that walks a tree.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "opc/error.hh"
#include "opc/xml_namespace.hh"

namespace quarn::opc {

inline constexpr std::string_view kXmlDsigNamespace = "http://www.w3.org/2000/09/xmldsig#";

// The bindings in scope at one element, the empty prefix standing for the
// default namespace; "xml" is always bound. Held as a chain of the
// declarations each element made: an element that declares nothing shares
// its parent's, so a tree costs memory linear in its size.
class NamespaceBindings {
 public:
  // The bindings of an element under `parent` (none for the root) that
  // declares `own` in document order, a later declaration of a prefix
  // replacing an earlier one.
  [[nodiscard]] static NamespaceBindings derive(const NamespaceBindings* parent,
                                                std::vector<std::pair<std::string, std::string>> own);

  // The URI bound to the prefix, or nothing.
  [[nodiscard]] std::optional<std::string_view> lookup(std::string_view prefix) const;
  // Every binding in scope, ordered by prefix.
  [[nodiscard]] std::map<std::string, std::string> all() const;
  // Whether two elements hold the same bindings object (not merely equal ones).
  [[nodiscard]] bool shares(const NamespaceBindings& other) const { return frame_ == other.frame_; }

 private:
  struct Frame {
    std::shared_ptr<const Frame> parent;
    std::vector<std::pair<std::string, std::string>> own;  // sorted by prefix, unique
  };
  std::shared_ptr<const Frame> frame_;
};

struct SignatureAttribute {
  std::string qualified_name;
  std::string prefix;
  std::string local_name;
  std::string namespace_uri;  // empty for an unprefixed attribute
  std::string value;          // normalised as XML attribute values are
};

struct SignatureNode;

struct SignatureElement {
  std::string qualified_name;
  std::string prefix;
  std::string local_name;
  std::string namespace_uri;  // empty when in no namespace
  std::vector<SignatureAttribute> attributes;  // declarations excluded
  std::vector<SignatureNode> children;
  NamespaceBindings namespaces;

  [[nodiscard]] bool is(std::string_view ns, std::string_view local) const {
    return namespace_uri == ns && local_name == local;
  }
  [[nodiscard]] bool is_dsig(std::string_view local) const { return is(kXmlDsigNamespace, local); }
  // The first attribute in no namespace with the local name, or null.
  [[nodiscard]] const std::string* unqualified_attribute(std::string_view local) const;
};

struct SignatureText {
  std::string text;  // decoded, line ends normalised to LF
};

struct SignatureProcessingInstruction {
  std::string target;
  std::string data;  // everything after the target, its leading white space included
};

struct SignatureNode {
  std::variant<SignatureElement, SignatureText, SignatureProcessingInstruction> value;

  [[nodiscard]] const SignatureElement* element() const {
    return std::get_if<SignatureElement>(&value);
  }
};

[[nodiscard]] std::expected<SignatureElement, OpcError> parse_signature_xml(std::string_view bytes);

[[nodiscard]] OpcError invalid_signature_xml(std::string message);

// Appends the text of every text node below the element, in document order.
void text_content(const SignatureElement& element, std::string& out);

// The first element below (never `element` itself), depth first in
// document order, with that namespace and local name.
[[nodiscard]] const SignatureElement* find_descendant(const SignatureElement& element,
                                                      std::string_view ns, std::string_view local);

// Every XML-DSig Manifest below the element, in document order, an outer
// manifest before those nested in it.
void collect_manifests(const SignatureElement& element,
                       std::vector<const SignatureElement*>& manifests);

// The single XML-DSig child with the local name: null for none,
// "duplicate {ns}local" for more than one.
[[nodiscard]] std::expected<const SignatureElement*, OpcError> unique_dsig_child(
    const std::vector<SignatureNode>& children, std::string_view local);
// The same, with "missing {ns}local" for none.
[[nodiscard]] std::expected<const SignatureElement*, OpcError> required_dsig_child(
    const std::vector<SignatureNode>& children, std::string_view local);

// The Algorithm attribute (no namespace), or null.
[[nodiscard]] const std::string* algorithm_attribute(const SignatureElement& element);
// Algorithm must be `accepted`: another value is unsupported (of `kind`),
// none is "{qualified name} has no Algorithm".
[[nodiscard]] std::expected<void, OpcError> require_algorithm(const SignatureElement& element,
                                                              const char* kind,
                                                              std::string_view accepted);

// The element's text without any Unicode white space, decoded as strict
// base64; a fault is "invalid {name}: {description}".
[[nodiscard]] std::expected<std::string, OpcError> decode_base64_text(
    const SignatureElement& element, std::string_view name);

}  // namespace quarn::opc
