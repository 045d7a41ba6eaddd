/*
 * Resolves XML prefixes to URIs through a chain of immutable frames, searched from the innermost
 * outwards. child_namespace_scope turns a tag's xmlns attributes into a frame linked to the
 * parent's, and NamespaceStack keeps one scope per open element, so a pop brings the enclosing
 * bindings back.
 */
#include "xml/namespace_scope.hh"

#include <algorithm>

#include "xml/decode.hh"
#include "xml/reused_list.hh"
#include "xml/thread_cache.hh"

namespace quarn::xml {

namespace {

// Prefixes are a few bytes: compared in place, without a call.
bool same_prefix(const std::string& declared, std::string_view prefix) {
  if (declared.size() != prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (declared[i] != prefix[i]) return false;
  return true;
}

}  // namespace

std::optional<std::string_view> NamespaceScope::lookup(std::string_view prefix) const {
  for (const Frame* f = frame_.get(); f; f = f->parent.get()) {
    // Within a frame the later declaration wins; frames hold few entries.
    for (auto it = f->declared.rbegin(); it != f->declared.rend(); ++it)
      if (same_prefix(it->first, prefix)) return std::string_view(it->second);
  }
  // nullopt means unbound. A prefix bound to "" gives an empty view instead, and that match ends
  // the search, hiding outer bindings.
  return std::nullopt;
}

NamespaceScope NamespaceScope::with(
    const std::vector<std::pair<std::string, std::string>>& bindings) const {
  if (bindings.empty()) return *this;
  auto f = std::make_shared<Frame>();
  f->parent = frame_;
  f->declared = bindings;
  NamespaceScope s;
  s.frame_ = std::move(f);
  return s;
}

std::vector<std::pair<std::string, std::string>> NamespaceScope::bindings() const {
  // Snapshots are often kept in records: handed over at their exact size.
  thread_local ThreadCache<std::vector<std::pair<std::string, std::string>>> gathered;
  ReusedList<std::pair<std::string, std::string>> out(gathered.get());
  // The walk runs innermost frame first and newest pair first, so the first pair met for a prefix
  // is the one in force. Outer a=1, b=2 under inner a=3 gives a=3, b=2.
  for (const Frame* f = frame_.get(); f; f = f->parent.get())
    for (auto it = f->declared.rbegin(); it != f->declared.rend(); ++it)
      if (std::none_of(out->begin(), out->end(), [&](const auto& b) { return b.first == it->first; }))
        out->push_back(*it);
  std::sort(out->begin(), out->end());
  return out.exact();
}

NamespaceScope new_namespace_scope(const std::vector<std::pair<std::string, std::string>>& bindings) {
  return NamespaceScope().with(bindings);
}

Result<NamespaceScope> child_namespace_scope(const NamespaceScope& parent, const StartTag& tag,
                                             XmlVersion version) {
  std::vector<std::pair<std::string, std::string>> declared;
  std::string scratch;
  Attributes it(tag);
  for (;;) {
    auto a = it.next();
    if (!a) return std::unexpected(a.error());
    if (!*a) break;
    const Attribute& at = **a;
    if (auto u = check_utf8(at.name); !u) return std::unexpected(u.error());
    // Every value must decode, declaration or not: a tag that fails here
    // fails for every reader alike.
    auto v = decode_attribute(at.raw_value, scratch, version, at.value_offset);
    if (!v) return std::unexpected(v.error());
    if (at.name == "xmlns") {
      declared.emplace_back(std::string(), std::string(*v));
    } else if (at.name.size() > 6 && at.name.substr(0, 6) == "xmlns:") {
      // The prefix is at least one byte here. A bare "xmlns:" must not get this far, as its empty
      // prefix would be stored as the default namespace.
      declared.emplace_back(std::string(at.name.substr(6)), std::string(*v));
    }
  }
  return parent.with(declared);
}

std::optional<std::string_view> resolve_element_namespace(const NamespaceScope& scope,
                                                          std::string_view qname) {
  size_t c = qname.find(':');
  if (c == std::string_view::npos) return scope.default_namespace();
  // For ":x" the empty prefix would look up the default namespace, so the name is left unresolved
  // instead.
  if (c == 0) return std::nullopt;
  return scope.lookup(qname.substr(0, c));
}

std::optional<std::string_view> resolve_attribute_namespace(const NamespaceScope& scope,
                                                            std::string_view qname) {
  size_t c = qname.find(':');
  if (c == std::string_view::npos || c == 0) return std::nullopt;
  return scope.lookup(qname.substr(0, c));
}

Result<const NamespaceScope*> NamespaceStack::push(const StartTag& tag, XmlVersion version) {
  // Derived before anything is pushed, so a failing tag leaves the stack as it was.
  auto s = child_namespace_scope(frames_.back(), tag, version);
  if (!s) return std::unexpected(s.error());
  frames_.push_back(std::move(*s));
  // Points into `frames_`: good until the next push, which may move the scopes, or the pop of this
  // one.
  return &frames_.back();
}

Result<NamespaceScope> NamespaceStack::enter(const StartTag& tag, bool empty, XmlVersion version) {
  if (empty) return derive(tag, version);
  auto pushed = push(tag, version);
  if (!pushed) return std::unexpected(pushed.error());
  // Returned as a copy, which stays valid across later pushes and pops.
  return **pushed;
}

bool NamespaceStack::pop() {
  // The document frame must stay: top() and derive() read back(), and open_elements() subtracts
  // one from the size.
  if (frames_.size() <= 1) return false;
  frames_.pop_back();
  return true;
}

}  // namespace quarn::xml
