// The metadata census of a shape-properties text: how often each attribute
// and each piece of content occurs, keyed by where it stands. The merge of
// inherited shape properties compares the census of its source with that of
// its result to refuse dropping content the model does not represent.
//
// Keys: the root element is the empty text; any other element is its
// parent's key, "/", the byte length of its namespace, ":", the namespace,
// the byte length of its local name, ":", the local name. An attribute is
// its element's key, "@", then length-prefixed namespace and local name the
// same way; text, CDATA, comments and processing instructions are the
// element's key, "!text:", "!cdata:", "!comment:" or "!pi:", and the content
// bytes as "[b1, b2, ...]". Elements are counted only through what they hold.
//
// Keys are stored as a chain of interned element segments, so memory grows
// with the size of the text, not with the square of its nesting depth; the
// full key text is built only when asked for.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dml/shape_properties.hh"

namespace quarn::dml {

class ShapePropertyCensus {
 public:
  ShapePropertyCensus();

  // The count of a key given as its full text; 0 when absent.
  uint64_t count(std::string_view key) const;
  // Every key with its count, in byte order of the keys.
  std::vector<std::pair<std::string, uint64_t>> entries() const;
  size_t size() const { return counts_.size(); }

  // Internal building steps, used by the census reader.
  uint32_t element(uint32_t parent, std::string segment);
  void add(uint32_t element, std::string suffix);

 private:
  friend std::optional<std::string> first_metadata_excess(const ShapePropertyCensus& a,
                                                          const ShapePropertyCensus& b);
  struct Node {
    uint32_t parent = 0;
    std::string segment;  // "/53:http://...4:xfrm"; empty for the root
  };
  using Entry = std::pair<uint32_t, std::string>;  // element, suffix

  std::string key_text(const Entry& entry) const;
  // The entries in byte order of their key texts.
  std::vector<const std::pair<const Entry, uint64_t>*> sorted() const;
  std::vector<std::optional<uint32_t>> match_elements(const ShapePropertyCensus& other) const;
  uint64_t count_of(const Entry& entry) const;

  std::vector<Node> nodes_;
  std::map<std::pair<uint32_t, std::string>, uint32_t, std::less<>> children_;
  std::map<Entry, uint64_t, std::less<>> counts_;
};

// The census of one shape-properties element's text, with the (prefix,
// namespace) bindings in scope where it stands (prefix "" the default).
// Fails, always as an Xml error, with the reader's error, or InvalidValue
// "unbound shape-property metadata owner" for an element and "unbound
// inherited shape-property attribute prefix" for an attribute whose prefix
// is not bound.
[[nodiscard]] ShapePropertiesResult<ShapePropertyCensus> shape_property_metadata_census(
    std::string_view text, const NamespaceBindings& bindings);

// The first key of `a`, in key order, that `a` counts more often than `b`.
std::optional<std::string> first_metadata_excess(const ShapePropertyCensus& a,
                                                 const ShapePropertyCensus& b);

}  // namespace quarn::dml
