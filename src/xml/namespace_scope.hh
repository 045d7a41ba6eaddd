// Namespace scopes: which URI a prefix means at one element.
//
//   NamespaceStack ns;                              // holds the document frame
//   on kStart:  auto s = ns.push(tag);              // derive + push, or error
//               resolve_element_namespace(*s, tag.name());
//   on kEmpty:  auto s = ns.derive(tag);            // derive, not pushed
//   on kEnd:    ns.pop();
//
// A scope is an immutable frame shared with its parent by reference count:
// an element that declares nothing shares its parent's frame outright, and a
// declaring element's frame holds only its own declarations. Memory grows
// with the declarations on the open path, never with depth x bindings.
// Nothing is bound in advance ("xml" neither); an unprefixed attribute is in
// no namespace; xmlns="" sets the default to "", which matches no URI.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xml/error.hh"
#include "xml/tokenizer.hh"

namespace quarn::xml {

class NamespaceScope {
 public:
  NamespaceScope() = default;  // binds nothing

  // URI bound to `prefix` ("" asks for the default namespace), or nullopt.
  // The view lives as long as any scope sharing the frame.
  std::optional<std::string_view> lookup(std::string_view prefix) const;
  std::optional<std::string_view> default_namespace() const { return lookup({}); }

  // This scope with further bindings in order (prefix "" = default), a
  // later pair replacing an earlier one of the same prefix.
  NamespaceScope with(const std::vector<std::pair<std::string, std::string>>& bindings) const;

  // Every binding in force, prefix "" for the default; sorted by prefix.
  std::vector<std::pair<std::string, std::string>> bindings() const;

  bool shares_frame_with(const NamespaceScope& other) const { return frame_ == other.frame_; }

 private:
  struct Frame {
    std::shared_ptr<const Frame> parent;
    std::vector<std::pair<std::string, std::string>> declared;  // "" = default
  };
  std::shared_ptr<const Frame> frame_;
};

// A scope from (prefix, URI) pairs applied in order; prefix "" sets the
// default namespace.
NamespaceScope new_namespace_scope(const std::vector<std::pair<std::string, std::string>>& bindings);

// The scope in force at `tag`: the parent's plus the tag's own xmlns and
// xmlns:p declarations (values decoded). Fails as collect_attributes does.
[[nodiscard]] Result<NamespaceScope> child_namespace_scope(const NamespaceScope& parent,
                                                           const StartTag& tag,
                                                           XmlVersion version = XmlVersion::k10);

// Element names: prefix before the first colon, or the default namespace.
std::optional<std::string_view> resolve_element_namespace(const NamespaceScope& scope,
                                                          std::string_view qname);
// The local part of a qualified name: what follows its last colon.
[[nodiscard]] inline std::string_view local_name_of(std::string_view qname) {
  const size_t colon = qname.rfind(':');
  return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}
// Attribute names: an unprefixed attribute is in no namespace.
std::optional<std::string_view> resolve_attribute_namespace(const NamespaceScope& scope,
                                                            std::string_view qname);

// The reader's stack of scopes: the document frame, then one per open element.
class NamespaceStack {
 public:
  explicit NamespaceStack(NamespaceScope document = {}) { frames_.push_back(std::move(document)); }
  // Derives the scope of a start tag and pushes it.
  [[nodiscard]] Result<const NamespaceScope*> push(const StartTag& tag,
                                                   XmlVersion version = XmlVersion::k10);
  // Derives the scope of an empty-element tag without pushing it.
  [[nodiscard]] Result<NamespaceScope> derive(const StartTag& tag,
                                              XmlVersion version = XmlVersion::k10) const {
    return child_namespace_scope(frames_.back(), tag, version);
  }
  // The scope of an element's start tag: pushed for a start tag, derived
  // without pushing for an empty-element tag (which has no end to pop at).
  [[nodiscard]] Result<NamespaceScope> enter(const StartTag& tag, bool empty,
                                             XmlVersion version = XmlVersion::k10);
  // Pops an element's frame; false when only the document frame is left.
  bool pop();
  const NamespaceScope& top() const { return frames_.back(); }
  size_t open_elements() const { return frames_.size() - 1; }

 private:
  std::vector<NamespaceScope> frames_;
};

}  // namespace quarn::xml
