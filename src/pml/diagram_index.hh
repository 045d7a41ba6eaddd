#pragma once
// Where every node of a diagram part starts and ends, found in one reading
// of the part.
//
// The diagram readers work on raw child texts, re-read one level at a time
// with the scope of their parent. Without help every level tokenizes its
// whole subtree again; while an index of the part is active on the thread,
// a child text that is exactly one element of the part takes its start tag
// and children from the index instead. The results are the same either way:
// the index only answers for texts it can vouch for (a view into the indexed
// bytes that spans one whole element) and holds nothing for a part that does
// not read whole, so every other text takes the tokenizing road.
//
//   ActiveDiagramIndex index(bytes);     // bytes outlive the index
//   ... read the part ...                // lookups succeed inside `bytes`

#include <cstdint>
#include <string_view>
#include <vector>

#include "pml/xml_support.hh"
#include "xml/thread_switch.hh"
#include "xml/tokenizer.hh"

namespace quarn::pml {

class DiagramPartIndex {
 public:
  struct Node {
    uint32_t begin = 0;       // first byte in the part
    uint32_t end = 0;         // one past the last byte (whole element)
    uint32_t tag_size = 0;    // bytes of the start tag (elements)
    uint32_t name_len = 0;    // qualified name length (elements)
    uint32_t first_child = kNone;
    uint32_t next_sibling = kNone;
    xml::EventKind kind = xml::EventKind::kText;
    // Whether the start tag declares no namespace and every attribute reads
    // (-1: not looked at yet).
    mutable int8_t plain = -1;
  };
  static constexpr uint32_t kNone = UINT32_MAX;

  explicit DiagramPartIndex(std::string_view bytes);

  // The element node `text` is, when `text` views exactly one whole element
  // of the indexed bytes; nothing otherwise.
  [[nodiscard]] const Node* element_at(std::string_view text) const;
  // The element node whose start tag `tag` views, or nothing.
  [[nodiscard]] const Node* element_of_tag(std::string_view tag) const;
  // Whether the element's start tag binds nothing and all its attributes
  // read: its scope is then its parent's.
  [[nodiscard]] bool declares_nothing(const Node& element) const;
  [[nodiscard]] const Node& node(uint32_t i) const { return nodes_[i]; }
  [[nodiscard]] std::string_view text_of(const Node& n) const { return bytes_.substr(n.begin, n.end - n.begin); }
  [[nodiscard]] bool usable() const { return usable_; }
  // Whether `text` is the indexed bytes themselves (the whole part).
  [[nodiscard]] bool holds_whole(std::string_view text) const {
    return usable_ && text.data() == bytes_.data() && text.size() == bytes_.size();
  }
  // The first top-level node (the rest follow as its siblings).
  [[nodiscard]] uint32_t first_top_level() const { return nodes_.empty() ? kNone : 0; }

 private:
  std::string_view bytes_;
  std::vector<Node> nodes_;  // in document order, so by increasing `begin`
  bool usable_ = false;
  // The readers look at one child several times in a row.
  mutable const Node* last_ = nullptr;
  [[nodiscard]] const Node* node_starting_at(const char* p) const;
};

// The scope at a start tag, as xml::child_namespace_scope gives it; a tag of
// the active index that declares nothing takes its parent's scope at once.
[[nodiscard]] Result<NamespaceScope> diagram_tag_scope(const NamespaceScope& parent, const xml::StartTag& tag);

// Whether the element of `tag` is in `ns` (its name resolved in that scope),
// with the failures of diagram_tag_scope; no copy of the scope is made.
[[nodiscard]] Result<bool> diagram_tag_in_namespace(const NamespaceScope& parent, const xml::StartTag& tag,
                                                    std::string_view ns);

// The index the diagram readers consult on this thread, or null.
[[nodiscard]] const DiagramPartIndex* active_diagram_index();

// Indexes `bytes` and makes the index active until destroyed (the one
// active before comes back then).
class ActiveDiagramIndex {
 public:
  explicit ActiveDiagramIndex(std::string_view bytes);
  ~ActiveDiagramIndex();
  ActiveDiagramIndex(const ActiveDiagramIndex&) = delete;
  ActiveDiagramIndex& operator=(const ActiveDiagramIndex&) = delete;

 private:
  DiagramPartIndex index_;
  const DiagramPartIndex* previous_;
};

// While alive, no index becomes active on this thread: the readers take the
// tokenizing road for everything (tests compare both roads with it).
class DiagramIndexBypass : xml::ThreadSwitch {
 public:
  DiagramIndexBypass();
};

}  // namespace quarn::pml
