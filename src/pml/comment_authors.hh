#pragma once
// The modern comment authors part (/ppt/authors.xml): who wrote comments,
// named by braced-GUID ids. Read when a package is opened; written whole
// from the model only when an author was added, every unmodelled attribute
// and child carried verbatim in its place.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pml/xml_support.hh"
#include "xml/opaque.hh"

namespace quarn::pml {

struct ModernCommentAuthor {
  std::string id;
  std::string name;
  std::optional<std::string> initials;
  std::string user_id;
  std::string provider_id;
  // Unmodelled attributes, each with its leading white space, then kept
  // shadows and inherited declarations.
  std::string raw_attributes;
  xml::OpaqueTokens preserved_children;  // all content, position 0
};

struct ModernCommentAuthorList {
  std::optional<std::string> part_name;
  std::string raw_attributes;
  std::vector<ModernCommentAuthor> authors;
  // Content between authors; position = number of authors read before it.
  xml::OpaqueTokens preserved_children;
  std::vector<std::string> source_author_ids;
  bool modified = false;
};

[[nodiscard]] Result<ModernCommentAuthorList> read_authors_part(std::string_view part);
[[nodiscard]] Result<std::string> write_authors_part(const ModernCommentAuthorList& list);

}  // namespace quarn::pml
