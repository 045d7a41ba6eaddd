#pragma once
// Limits of the PresentationML layer, each with its reason.

#include <cstddef>

namespace quarn::pml {

// Deepest nesting of time nodes a timing tree may have. Real animations nest
// a handful of levels (root, main sequence, click group, effect); the bound
// keeps the list reader's frame stack and every per-node buffer small on
// hostile input.
inline constexpr std::size_t kMaxTimeNodeNesting = 32;

}  // namespace quarn::pml

// Deepest nesting of groups and alternate contents below a shape tree's
// root. Real decks nest a few groups; the bound keeps the tree reader's
// owner stack and every walk over the records (writers, depth checks, id
// walks) small on hostile input.
inline constexpr std::size_t kMaxShapeNesting = 32;
