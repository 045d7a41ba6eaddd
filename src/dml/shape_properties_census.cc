/*
 * Counts the attributes and content of a shape-properties fragment under keys built from resolved
 * namespaces, so that two fragments can be compared whatever prefixes they use. The reading loop
 * turns each element's path into a node id and adds suffixes to it: "@" for an attribute, "!" for
 * text, CDATA, comments and processing instructions. Elements themselves are not counted, so one
 * with neither leaves no entry. first_metadata_excess pairs the nodes of two censuses and reports
 * the first key, in byte order, that one holds more often than the other.
 */
#include "dml/shape_properties_census.hh"

#include <algorithm>

#include "xml/attributes.hh"
#include "xml/namespace_scope.hh"
#include "xml/tokenizer.hh"

namespace quarn::dml {

namespace {

// The lengths keep names from running together: "a" with "bc" gives 1:a2:bc, while "ab" with "c"
// gives 2:ab1:c. An attribute rot in no namespace gives 0:3:rot.
void append_name(std::string& out, std::string_view ns, std::string_view local) {
  out += std::to_string(ns.size());
  out += ':';
  out += ns;
  out += std::to_string(local.size());
  out += ':';
  out += local;
}

// Writes the bytes as decimal numbers, so the text "Hi" becomes !text:[72, 105] and an empty
// comment !comment:[]. The cast matters where char is signed: bytes above 127 would come out
// negative.
std::string content_suffix(std::string_view kind, std::string_view bytes) {
  std::string out = "!";
  out += kind;
  out += ":[";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ", ";
    out += std::to_string(static_cast<unsigned char>(bytes[i]));
  }
  out += ']';
  return out;
}

bool is_blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

}  // namespace

// Node 0 stands for the root and has no segment. key_text stops climbing there, and the ids of
// other elements start at 1.
ShapePropertyCensus::ShapePropertyCensus() { nodes_.push_back(Node{}); }

// Siblings with the same name under one parent share a node, so their attributes and content add
// up under the same keys. A new id is the present node count, which gives parents lower ids than
// their children; match_elements depends on that.
uint32_t ShapePropertyCensus::element(uint32_t parent, std::string segment) {
  auto key = std::pair{parent, std::move(segment)};
  auto it = children_.find(key);
  if (it != children_.end()) return it->second;
  const auto id = static_cast<uint32_t>(nodes_.size());
  nodes_.push_back(Node{parent, key.second});
  children_.emplace(std::move(key), id);
  return id;
}

void ShapePropertyCensus::add(uint32_t element, std::string suffix) {
  ++counts_[Entry{element, std::move(suffix)}];
}

// Climbs from the element to the root, so the segments are gathered last first and joined in
// reverse. An attribute bwMode on the root gives just @0:6:bwMode.
std::string ShapePropertyCensus::key_text(const Entry& entry) const {
  std::vector<std::string_view> segments;
  for (uint32_t n = entry.first; n != 0; n = nodes_[n].parent) segments.push_back(nodes_[n].segment);
  std::string out;
  for (auto it = segments.rbegin(); it != segments.rend(); ++it) out += *it;
  out += entry.second;
  return out;
}

// Segments are prefix-free (lengths come before names), so two keys compare
// as the segments where their element chains part. Below one element, "!"
// suffixes sort before the children's "/" and "@" suffixes after them: a
// depth-first walk with sorted children yields byte order without building
// a single key.
std::vector<const std::pair<const ShapePropertyCensus::Entry, uint64_t>*>
ShapePropertyCensus::sorted() const {
  std::vector<std::vector<uint32_t>> kids(nodes_.size());
  for (uint32_t i = 1; i < nodes_.size(); ++i) kids[nodes_[i].parent].push_back(i);
  for (auto& list : kids) {
    std::sort(list.begin(), list.end(),
              [this](uint32_t a, uint32_t b) { return nodes_[a].segment < nodes_[b].segment; });
  }
  // The pointers lead into counts_, so they are of use only while this census lives.
  std::vector<const std::pair<const Entry, uint64_t>*> out;
  out.reserve(counts_.size());
  // Entries are ordered by node and then suffix, so lower_bound with an empty suffix finds the
  // node's first one. `content` picks the "!" suffixes when true and the others when false.
  // front() needs a non-empty suffix.
  auto emit = [&](uint32_t node, bool content) {
    for (auto it = counts_.lower_bound(Entry{node, std::string{}});
         it != counts_.end() && it->first.first == node; ++it) {
      if ((it->first.second.front() == '!') == content) out.push_back(&*it);
    }
  };
  std::vector<std::pair<uint32_t, size_t>> stack;
  emit(0, true);
  stack.emplace_back(0, 0);
  while (!stack.empty()) {
    auto& [node, next] = stack.back();
    if (next < kids[node].size()) {
      // `node` and `next` refer to the last frame of the stack. `next` is moved on before
      // emplace_back, which may relocate the frames, and neither is used after it.
      const uint32_t child = kids[node][next++];
      emit(child, true);
      stack.emplace_back(child, 0);
    } else {
      emit(node, false);
      stack.pop_back();
    }
  }
  return out;
}

// For each element here, the element of `other` with the same key text.
std::vector<std::optional<uint32_t>> ShapePropertyCensus::match_elements(
    const ShapePropertyCensus& other) const {
  std::vector<std::optional<uint32_t>> match(nodes_.size());
  // The roots are paired whatever they are called, so a p:spPr can be compared with an a:spPr.
  match[0] = 0;
  // Parents are made before their children, so one pass in id order works.
  for (uint32_t i = 1; i < nodes_.size(); ++i) {
    const auto& parent = match[nodes_[i].parent];
    // With no counterpart for the parent there is none for the child, so the whole branch stays
    // unmatched.
    if (!parent) continue;
    auto it = other.children_.find(std::pair{*parent, nodes_[i].segment});
    if (it != other.children_.end()) match[i] = it->second;
  }
  return match;
}

uint64_t ShapePropertyCensus::count_of(const Entry& entry) const {
  auto it = counts_.find(entry);
  return it == counts_.end() ? 0 : it->second;
}

// Builds the key text of one entry after another until one is equal, so the cost grows with the
// size of the census.
uint64_t ShapePropertyCensus::count(std::string_view key) const {
  for (const auto& [entry, n] : counts_) {
    if (key_text(entry) == key) return n;
  }
  return 0;
}

std::vector<std::pair<std::string, uint64_t>> ShapePropertyCensus::entries() const {
  std::vector<std::pair<std::string, uint64_t>> out;
  for (const auto* entry : sorted()) out.emplace_back(key_text(entry->first), entry->second);
  return out;
}

// Looks one way only: what `b` has beyond `a` is not reported. Two comments with the same bytes in
// an element of `a` against one in `b` are an excess; equal counts are not.
std::optional<std::string> first_metadata_excess(const ShapePropertyCensus& a,
                                                 const ShapePropertyCensus& b) {
  const auto match = a.match_elements(b);
  for (const auto* entry : a.sorted()) {
    const auto& element = match[entry->first.first];
    const uint64_t in_b = element ? b.count_of({*element, entry->first.second}) : 0;
    if (entry->second > in_b) return a.key_text(entry->first);
  }
  return std::nullopt;
}

ShapePropertiesResult<ShapePropertyCensus> shape_property_metadata_census(
    std::string_view text, const NamespaceBindings& bindings) {
  ShapePropertyCensus census;
  xml::Reader reader(text);
  xml::NamespaceStack scopes(xml::new_namespace_scope(bindings));
  std::vector<uint32_t> keys;  // open elements' keys; empty before the root
  for (;;) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(ShapePropertiesError(xml::OxmlError(ev.error())));
    switch (ev->kind) {
      case xml::EventKind::kEof:
        return census;
      case xml::EventKind::kStart:
      case xml::EventKind::kEmpty: {
        const xml::StartTag tag = ev->tag();
        auto scope = scopes.derive(tag);
        if (!scope) return std::unexpected(ShapePropertiesError(scope.error()));
        const std::string_view qname = tag.name();
        const std::string_view prefix = xml::name_prefix(qname);
        const std::string_view local = xml::local_name(qname);
        std::string_view ns;
        if (qname.find(':') != std::string_view::npos) {
          auto bound = scope->lookup(prefix);
          if (!bound || bound->empty()) {
            return std::unexpected(
                ShapePropertiesError(xml::invalid_value_error("unbound shape-property metadata owner")));
          }
          ns = *bound;
        } else {
          // An element without a prefix takes the default namespace, or none if there is none in
          // scope.
          ns = scope->default_namespace().value_or(std::string_view{});
        }
        uint32_t key = 0;  // the root's key is the empty text
        if (!keys.empty()) {
          std::string segment = "/";
          append_name(segment, ns, local);
          key = census.element(keys.back(), std::move(segment));
        }
        const bool xfrm = ns == kDrawingMlNamespace && local == "xfrm";
        auto attributes = xml::collect_attributes(tag);
        if (!attributes) return std::unexpected(ShapePropertiesError(attributes.error()));
        for (const auto& attribute : *attributes) {
          const std::string_view name = attribute.name;
          // Declarations are left out, so fragments that differ only in prefixes or in where these
          // are declared count alike.
          if (name == "xmlns" || name.starts_with("xmlns:")) continue;
          // Stays empty for an attribute without a prefix, since the default namespace does not
          // apply to attributes.
          std::string_view attr_ns;
          if (name.find(':') != std::string_view::npos) {
            const std::string_view attr_prefix = xml::name_prefix(name);
            auto bound = scope->lookup(attr_prefix);
            // The xml prefix is bound by the namespace rules themselves and needs no declaration.
            if (!bound && attr_prefix == "xml") bound = kXmlNamespace;
            if (!bound || bound->empty()) {
              return std::unexpected(ShapePropertiesError(
                  xml::invalid_value_error("unbound inherited shape-property attribute prefix")));
            }
            attr_ns = *bound;
          }
          const std::string_view attr_local = xml::local_name(name);
          // The merge carries rotation and flips of the transform itself.
          if (xfrm && attr_ns.empty() &&
              (attr_local == "rot" || attr_local == "flipH" || attr_local == "flipV")) {
            continue;
          }
          std::string suffix = "@";
          append_name(suffix, attr_ns, attr_local);
          census.add(key, std::move(suffix));
        }
        // Only a start tag opens a level in `scopes` and `keys`. kEnd takes one off both, and an
        // empty tag has no kEnd to match.
        if (ev->kind == xml::EventKind::kStart) {
          if (auto pushed = scopes.push(tag); !pushed) {
            return std::unexpected(ShapePropertiesError(pushed.error()));
          }
          keys.push_back(key);
        }
        break;
      }
      case xml::EventKind::kEnd:
        scopes.pop();
        if (!keys.empty()) keys.pop_back();
        break;
      // Content outside the root counts under the empty key.
      case xml::EventKind::kText:
        // Text of white space alone is not counted, so indentation makes no difference; blank
        // CDATA is counted.
        if (!is_blank(ev->content)) {
          census.add(keys.empty() ? 0 : keys.back(), content_suffix("text", ev->content));
        }
        break;
      case xml::EventKind::kCData:
        census.add(keys.empty() ? 0 : keys.back(), content_suffix("cdata", ev->content));
        break;
      case xml::EventKind::kComment:
        census.add(keys.empty() ? 0 : keys.back(), content_suffix("comment", ev->content));
        break;
      case xml::EventKind::kPi:
        census.add(keys.empty() ? 0 : keys.back(), content_suffix("pi", ev->content));
        break;
      default:
        break;
    }
  }
}

}  // namespace quarn::dml
