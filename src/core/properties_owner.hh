// Finding the element whose children a byte-splicing edit changes: that the
// XML starts with it, where its direct children are and where its end tag
// begins.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hh"
#include "xml/error.hh"

namespace quarn::core {

struct OwnerChild {
  std::string local_name;
  std::optional<std::string> namespace_uri;
  uint64_t start = 0;  // the child's "<"
  uint64_t end = 0;    // just past its end tag or its "/>"
};

struct PropertiesOwner {
  std::vector<OwnerChild> children;
  uint64_t closing_tag_start = 0;  // the "<" of the owner's end tag
};

// Fails with InvalidShapeMutation, operation "properties".
[[nodiscard]] Result<PropertiesOwner> find_properties_owner(std::string_view xml_bytes,
                                                            std::string_view namespace_uri,
                                                            std::string_view local_name);

// MalformedPart with the part name and the reader's printed message.
[[nodiscard]] PresentationError malformed_part_error_from_parse(std::string_view part_name,
                                                                xml::OxmlError&& error);

}  // namespace quarn::core
