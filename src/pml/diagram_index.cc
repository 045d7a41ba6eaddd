// One reading of a diagram part into node positions (see diagram_index.hh).
#include "pml/diagram_index.hh"

#include <algorithm>
#include <string>

#include "xml/decode.hh"
#include "xml/namespace_scope.hh"

namespace quarn::pml {

namespace {

// A pointer, not ownership: the active index lives on the stack of the
// reader that made it, and the readers it serves run below that frame.
thread_local const DiagramPartIndex* t_active = nullptr;
thread_local bool t_bypass = false;

}  // namespace

DiagramPartIndex::DiagramPartIndex(std::string_view bytes) : bytes_(bytes) {
  // Offsets are kept in 32 bits; larger parts simply take the other road.
  if (bytes.empty() || bytes.size() >= kNone) return;
  xml::Reader reader(bytes);
  std::vector<uint32_t> open;          // element nodes not yet closed
  std::vector<uint32_t> last_child;    // per open element, and one for the top level
  last_child.push_back(kNone);
  nodes_.reserve(bytes.size() / 32);
  for (;;) {
    auto ev = reader.next();
    if (!ev) return;
    if (ev->kind == xml::EventKind::kEof) break;
    if (ev->kind == xml::EventKind::kEnd) {
      if (open.empty()) return;
      nodes_[open.back()].end = static_cast<uint32_t>(ev->offset + ev->raw.size());
      open.pop_back();
      last_child.pop_back();
      continue;
    }
    const auto at = static_cast<uint32_t>(nodes_.size());
    Node n;
    n.begin = static_cast<uint32_t>(ev->offset);
    n.end = static_cast<uint32_t>(ev->offset + ev->raw.size());
    n.kind = ev->kind;
    if (ev->is_element()) {
      n.tag_size = static_cast<uint32_t>(ev->raw.size());
      n.name_len = ev->name_len;
    }
    nodes_.push_back(n);
    if (last_child.back() != kNone) {
      nodes_[last_child.back()].next_sibling = at;
    } else if (!open.empty()) {
      nodes_[open.back()].first_child = at;
    }
    last_child.back() = at;
    if (ev->kind == xml::EventKind::kStart) {
      open.push_back(at);
      last_child.push_back(kNone);
    }
  }
  // An element left open, or a part read as XML 1.1 (a child text read
  // alone is read as 1.0 and may refuse what the whole part admits): the
  // tokenizing road decides everything.
  usable_ = open.empty() && reader.version() == xml::XmlVersion::k10;
  if (!usable_) nodes_.clear();
}

const DiagramPartIndex::Node* DiagramPartIndex::node_starting_at(const char* p) const {
  if (!usable_ || !p) return nullptr;
  const char* base = bytes_.data();
  if (p < base || p >= base + bytes_.size()) return nullptr;
  const auto begin = static_cast<uint32_t>(p - base);
  if (last_) {
    // The readers mostly go from a node to itself again, to its next
    // sibling or to its first child.
    if (last_->begin == begin) return last_;
    const Node* near = nullptr;
    if (last_->next_sibling != kNone && nodes_[last_->next_sibling].begin == begin) {
      near = &nodes_[last_->next_sibling];
    } else if (last_->first_child != kNone && nodes_[last_->first_child].begin == begin) {
      near = &nodes_[last_->first_child];
    }
    if (near) {
      if (near->kind != xml::EventKind::kStart && near->kind != xml::EventKind::kEmpty) return nullptr;
      last_ = near;
      return last_;
    }
  }
  auto it = std::lower_bound(nodes_.begin(), nodes_.end(), begin,
                             [](const Node& n, uint32_t b) { return n.begin < b; });
  if (it == nodes_.end() || it->begin != begin) return nullptr;
  if (it->kind != xml::EventKind::kStart && it->kind != xml::EventKind::kEmpty) return nullptr;
  last_ = &*it;
  return last_;
}

const DiagramPartIndex::Node* DiagramPartIndex::element_at(std::string_view text) const {
  if (text.empty()) return nullptr;
  const Node* n = node_starting_at(text.data());
  return n && n->end - n->begin == text.size() ? n : nullptr;
}

const DiagramPartIndex::Node* DiagramPartIndex::element_of_tag(std::string_view tag) const {
  if (tag.empty()) return nullptr;
  const Node* n = node_starting_at(tag.data());
  return n && n->tag_size == tag.size() ? n : nullptr;
}

bool DiagramPartIndex::declares_nothing(const Node& element) const {
  if (element.plain < 0) {
    // The checks xml::child_namespace_scope makes, without building a scope.
    const xml::StartTag tag{text_of(element).substr(0, element.tag_size), element.begin, element.name_len,
                            element.kind == xml::EventKind::kEmpty};
    bool plain = true;
    std::string scratch;
    xml::Attributes it(tag);
    while (plain) {
      auto a = it.next();
      if (!a) {
        plain = false;
        break;
      }
      if (!*a) break;
      const std::string_view name = (*a)->name;
      plain = xml::check_utf8(name).has_value() &&
              xml::decode_attribute((*a)->raw_value, scratch, xml::XmlVersion::k10, (*a)->value_offset).has_value() &&
              name != "xmlns" && !name.starts_with("xmlns:");
    }
    element.plain = plain ? 1 : 0;
  }
  return element.plain == 1;
}

Result<NamespaceScope> diagram_tag_scope(const NamespaceScope& parent, const xml::StartTag& tag) {
  if (const DiagramPartIndex* index = active_diagram_index()) {
    if (const auto* node = index->element_of_tag(tag.text); node && index->declares_nothing(*node)) return parent;
  }
  return xml::child_namespace_scope(parent, tag);
}

Result<bool> diagram_tag_in_namespace(const NamespaceScope& parent, const xml::StartTag& tag, std::string_view ns) {
  if (const DiagramPartIndex* index = active_diagram_index()) {
    if (const auto* node = index->element_of_tag(tag.text); node && index->declares_nothing(*node)) {
      const auto uri = xml::resolve_element_namespace(parent, tag.name());
      return uri && *uri == ns;
    }
  }
  auto own = xml::child_namespace_scope(parent, tag);
  if (!own) return std::unexpected(own.error());
  const auto uri = xml::resolve_element_namespace(*own, tag.name());
  return uri && *uri == ns;
}

const DiagramPartIndex* active_diagram_index() { return t_active; }

ActiveDiagramIndex::ActiveDiagramIndex(std::string_view bytes)
    : index_(t_bypass ? std::string_view() : bytes), previous_(t_active) {
  t_active = index_.usable() ? &index_ : nullptr;
}

ActiveDiagramIndex::~ActiveDiagramIndex() { t_active = previous_; }

DiagramIndexBypass::DiagramIndexBypass() : ThreadSwitch(t_bypass) {}

}  // namespace quarn::pml
