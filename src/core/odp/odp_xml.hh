// A small strict reader for the XML entries of an OpenDocument archive:
// an owned tree of elements and text with names resolved to namespace
// URIs. No DTD, bounded element count, nesting and text; every fault is an
// ODP error with the entry's name and the byte offset where it was met.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hh"

namespace quarn::core {

struct OdpXmlAttribute {
  std::string local_name;
  std::optional<std::string> ns;
  std::string value;
};

struct OdpXmlElement;

// An element or a text node.
struct OdpXmlNode {
  std::unique_ptr<OdpXmlElement> element;  // null for text
  std::string text;
};

struct OdpXmlElement {
  std::string local_name;
  std::optional<std::string> ns;
  std::vector<OdpXmlAttribute> attributes;
  std::vector<OdpXmlNode> children;

  [[nodiscard]] bool is(std::string_view uri, std::string_view local) const {
    return ns && *ns == uri && local_name == local;
  }
  // The value of the attribute in namespace `uri` named `local`.
  [[nodiscard]] const std::string* attribute(std::string_view uri, std::string_view local) const;
};

inline constexpr uint64_t kOdpXmlElementLimit = 300000;
inline constexpr size_t kOdpXmlDepthLimit = 256;
inline constexpr uint64_t kOdpXmlTextLimit = 67108864;

[[nodiscard]] Result<std::unique_ptr<OdpXmlElement>> parse_odp_xml_tree(std::string_view entry,
                                                                        std::string_view bytes);

}  // namespace quarn::core
