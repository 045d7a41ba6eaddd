#pragma once
// The canonical encoding of a layout definition's instruction tree and its
// SHA-256 digest: equal for definitions that differ only in what the reader
// drops (attribute order, whitespace, comments, prefixes, prefixed
// attributes, extension lists, foreign elements), different for any change
// of kinds, names, attribute values or child order.

#include <string>

#include "pml/layout_definition.hh"

namespace quarn::smartart {

// Integers as 8 bytes, least significant first; a text as its length and
// bytes; an instruction as kind text, attribute count, attributes sorted by
// name then value, child count, children in order.
[[nodiscard]] std::string instruction_tree_encoding(const pml::DiagramRenderInstruction& root);
// SHA-256 of the encoding, as 64 lowercase hexadecimal digits.
[[nodiscard]] std::string instruction_tree_digest(const pml::DiagramRenderInstruction& root);
// SHA-256 of bytes as stored, as 64 lowercase hexadecimal digits.
[[nodiscard]] std::string sha256_hex(std::string_view bytes);

}  // namespace quarn::smartart
