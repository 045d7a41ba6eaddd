/*
 * Tracks which URI each namespace prefix stands for as elements open and close. A push appends
 * each declared URI to its prefix's list and records the prefixes as a frame; a pop walks that
 * frame to take the same URIs off again, and a lookup reads the last one. Each successful push
 * needs its own pop, since a tag without declarations still adds an empty frame.
 */
#include "opc/namespace_stack.hh"

#include "opc/xml_errors.hh"
#include "xml/decode.hh"

namespace quarn::opc {

std::string_view name_prefix(std::string_view qname) {
  std::size_t colon = qname.find(':');
  return colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
}

std::string_view local_name(std::string_view qname) {
  std::size_t colon = qname.find(':');
  return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

std::expected<void, OpcError> NamespaceStack::push(const xml::StartTag& tag,
                                                   xml::XmlVersion version) {
  // Collect first, bind after: a failure half way must leave no trace.
  std::vector<std::pair<std::string, std::string>> declared;
  xml::Attributes attrs(tag);
  for (;;) {
    auto next = attrs.next();
    if (!next) return std::unexpected(xml_attr_error(next.error()));
    if (!*next) break;
    const xml::Attribute& a = **next;
    std::string_view prefix;
    if (a.name == "xmlns") {
      prefix = "";
    } else if (a.name.starts_with("xmlns:")) {
      prefix = a.name.substr(6);
    } else {
      continue;
    }
    auto value = xml::decode_attribute(a.raw_value, scratch_, version, a.value_offset);
    if (!value) return std::unexpected(xml_error(value.error()));
    declared.emplace_back(std::string(prefix), std::string(*value));
  }
  std::vector<std::string> frame;
  frame.reserve(declared.size());
  for (auto& [prefix, uri] : declared) {
    // The prefix is needed as the map key here, so it moves into the frame only afterwards.
    bindings_[prefix].push_back(std::move(uri));
    frame.push_back(std::move(prefix));
  }
  frames_.push_back(std::move(frame));
  return {};
}

void NamespaceStack::pop() {
  if (frames_.empty()) return;
  for (const std::string& prefix : frames_.back()) {
    auto it = bindings_.find(prefix);
    it->second.pop_back();
    // No empty list may stay behind: lookup calls back() on whatever list it finds.
    if (it->second.empty()) bindings_.erase(it);
  }
  frames_.pop_back();
}

std::optional<std::string_view> NamespaceStack::lookup(std::string_view prefix) const {
  auto it = bindings_.find(std::string(prefix));
  if (it == bindings_.end()) {
    // Reached only while no open element binds "xml" itself.
    if (prefix == "xml") return kXmlNamespace;
    return std::nullopt;
  }
  const std::string& uri = it->second.back();
  // xmlns="" undeclares the default namespace: unprefixed names are in none.
  if (prefix.empty() && uri.empty()) return std::nullopt;
  // The view points into the stored string, so popping its frame or binding the prefix again can
  // invalidate it.
  return std::string_view(uri);
}

std::optional<std::string_view> NamespaceStack::element_namespace(
    std::string_view qname) const {
  return lookup(name_prefix(qname));
}

}  // namespace quarn::opc
