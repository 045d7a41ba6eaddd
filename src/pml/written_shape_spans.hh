#pragma once
// Where the children of a shape tree's root lie in its bytes: a write's,
// and a read's.

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "dml/text_scope.hh"

namespace quarn::pml {

// Each child by the record it was written from, when that record was shared
// read-only: such a record never changes while held, so a later tree of the
// same part holding it writes the same bytes there and may copy them.
struct WrittenShapeSpans {
  struct Child {
    const void* record = nullptr;
    std::size_t begin = 0;
    std::size_t size = 0;
  };
  std::vector<Child> children;
  // The text bodies of the shapes in the bytes, by the body record each was
  // written from (shared read-only, as the children are) and the
  // declarations in force inside its shape, in the order they lie: a shape
  // written again with the same body, as when only its position changed,
  // copies its body's bytes. A body as read is listed by its shape's bytes
  // (`in_shape`), and found among that shape's children when copied: most
  // are never copied, and the read does not look for them.
  struct TextBody {
    const void* record = nullptr;
    std::size_t begin = 0;
    std::size_t size = 0;
    std::shared_ptr<const dml::BindingList> in_force;
    bool in_shape = false;
  };
  std::vector<TextBody> text_bodies;
  // How many children the write wrote and how many it copied: the root's,
  // and the members of the groups it wrote again; and how many text bodies
  // of the shapes it wrote it copied.
  std::size_t written = 0;
  std::size_t copied = 0;
  std::size_t text_bodies_copied = 0;
};

// What a read of a p:spTree saw of its root: where each child it read lies
// in the tree's bytes (from its start tag's "<" to just past its end), in
// the order of the root's children, and which of the prefixes the writer
// declares on a tree root were bound nowhere there.
struct ReadShapeSpans {
  struct Child {
    std::size_t begin = 0;
    std::size_t size = 0;
  };
  std::vector<Child> children;
  // The members of the root's groups, at any depth, in the order they end:
  // each group's members before the group itself.
  std::vector<Child> members;
  std::vector<std::string_view> unbound_fixed;
};

}  // namespace quarn::pml
