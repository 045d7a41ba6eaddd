#pragma once
// Classic comment lists (`p:cmLst`) and the classic author list
// (`p:cmAuthorLst`), worked on as bytes for slide import: which unselected
// comments a copied thread needs, adding them to a copied list, and merging
// authors and renumbering copied comments so no (author, index) pair
// collides in the destination. Only attribute values change and elements are
// inserted; every other byte of every list stays as it was.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pml/text_edits.hh"
#include "pml/xml_support.hh"

namespace quarn::pml {

inline constexpr std::string_view kCommentThreadingNs =
    "http://schemas.microsoft.com/office/powerpoint/2012/main";
// The `p:ext` uri that carries a comment's threading information (compared
// ignoring ASCII case).
inline constexpr std::string_view kCommentThreadingUri = "{c676402c-5697-4e1c-873f-d02d1690ac5c}";

struct ClassicAttribute {
  std::string value;          // unescaped
  std::size_t raw_start = 0;  // the raw value between its quotes, in the
  std::size_t raw_end = 0;    // scanned bytes
};

// One element found by a scan.
struct ClassicElement {
  NamespaceScope namespaces;  // in effect inside the element
  std::map<std::string, ClassicAttribute, std::less<>> attributes;  // by name as written
  std::size_t start = 0;          // its "<"
  std::size_t start_tag_end = 0;  // past its first tag
  std::size_t end = 0;            // past "/>" or its end tag
};

struct ClassicListScan {
  std::vector<ClassicElement> elements;  // document order
  std::size_t insertion_point = 0;
};

enum class ClassicScanMode : std::uint8_t {
  Children,   // direct children of the root with the child's name
  Threading,  // the `parentCm` of each comment's threading extension
};

[[nodiscard]] Result<ClassicListScan> scan_classic_list(std::string_view bytes,
                                                        std::string_view root_local,
                                                        std::string_view child_local,
                                                        std::string_view child_ns,
                                                        ClassicScanMode mode);
[[nodiscard]] Result<ClassicListScan> read_classic_parent_links(std::string_view list);

[[nodiscard]] Result<std::uint32_t> read_classic_u32(const ClassicElement& element,
                                                     std::string_view name);
// Queues an edit writing `value` over the attribute's raw value.
[[nodiscard]] Result<void> replace_classic_u32(const ClassicElement& element,
                                               std::string_view name, std::uint32_t value,
                                               std::vector<TextEdit>& edits);

using ClassicIdentity = std::pair<std::uint32_t, std::uint32_t>;  // (authorId, idx)

// None when the parent names neither attribute.
[[nodiscard]] Result<std::optional<ClassicIdentity>> classic_parent_identity(
    const ClassicElement& parent);

// What makes two authors the same author: every other attribute (sorted),
// the namespace bindings in scope, and the element's content.
struct ClassicAuthorIdentity {
  std::vector<std::pair<std::string, std::string>> attributes;
  NamespaceBindings namespaces;
  std::string content;
  friend bool operator==(const ClassicAuthorIdentity&, const ClassicAuthorIdentity&) = default;
};
[[nodiscard]] ClassicAuthorIdentity classic_author_identity(const ClassicElement& author,
                                                            std::string_view list);

// The smallest id not in `used`.
[[nodiscard]] Result<std::uint32_t> allocate_classic_author_id(
    const std::set<std::uint32_t>& used);

// The element's bytes with the namespace declarations of its scope that its
// first tag lacks added to that tag, so it means the same under any parent.
[[nodiscard]] Result<std::string> self_contained_classic_element(
    std::string_view element, const ClassicElement& record);

struct ClassicCommentPart {
  std::string name;
  std::string bytes;  // the `p:cmLst` part
};

struct ClassicParentAddition {
  std::string source_part;
  std::string bytes;  // self-contained `p:cm`
};

// For each selected part, the unselected comments its threads reply to,
// directly or through other replies, in the order they were found. An
// ancestor goes to the first selected part whose thread reaches it.
[[nodiscard]] Result<std::map<std::string, std::vector<ClassicParentAddition>>>
collect_classic_parent_closure(const std::vector<ClassicCommentPart>& selected,
                               const std::vector<ClassicCommentPart>& sources);

// `elements` inserted after the last comment of `list`.
[[nodiscard]] Result<std::string> append_classic_comment_elements(std::string_view list,
                                                                  std::string_view elements);

struct ClassicMergeResult {
  std::string author_list;
  std::map<std::string, std::string> comment_lists;  // by selected part name
};

// Source authors merged into the destination's author list (an equal
// author is reused, others appended with the lowest free ids), and the
// selected comments renumbered after the indices each author already uses
// in the destination, threading references included.
[[nodiscard]] Result<ClassicMergeResult> merge_classic_comments(
    std::string_view source_authors, std::optional<std::string_view> destination_authors,
    const std::vector<ClassicCommentPart>& selected,
    const std::vector<std::string_view>& destination_lists);

}  // namespace quarn::pml
