#pragma once
// The modern-comments relationship a slide names from its own XML: the
// root extension list's comment extension holds one commentRel whose r:id
// is the slide's relationship to its comments part.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "pml/xml_support.hh"

namespace quarn::pml {

inline constexpr std::string_view kCommentExtensionUri = "{6950BFC3-D8DA-4A85-94F7-54DA5524770B}";

// The relationship id, none when the slide has no comment extension.
[[nodiscard]] Result<std::optional<std::string>> slide_comment_relationship_id(
    std::string_view slide_xml);

// The r:id of one commentRel tag (any prefix bound to the relationships
// namespace); "p188:commentRel requires r:id" when there is none.
[[nodiscard]] Result<std::string> comment_relationship_id(const Tag& tag,
                                                          const NamespaceScope& scope);

// Where a new root extension list goes: the offset of the root's own end
// tag "</p:sld>" as the reader finds it, so bytes that merely look like it
// inside a comment or CDATA section are never taken; none when the root is
// not p:sld or never closes.
[[nodiscard]] std::optional<std::size_t> find_slide_end_tag(std::string_view slide_xml);

// The slide's XML with a comment extension naming `relationship_id` as the
// last entry of the root's extension list (made when there is none). An
// extension already naming that id leaves the XML as it is; one naming
// another id is refused.
[[nodiscard]] Result<std::string> insert_slide_comment_extension(std::string_view slide_xml,
                                                                 std::string_view relationship_id);

// Errors the extension-list insertion code returns.
[[nodiscard]] Error malformed_empty_extension_list_error();
[[nodiscard]] Error missing_slide_end_tag_error();

}  // namespace quarn::pml
